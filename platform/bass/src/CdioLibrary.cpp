#include "CdioLibrary.h"

#include "LibraryTable.h"

namespace bass {

const CdioFunctions *LoadCdio() {
    static CdioFunctions api;
    static const bool loaded = [] {
        // Debian 12's sonames: libcdio's version macro gives the release
        // (2.1.0), not the soname, and the cdda and paranoia headers have none.
        if (!LoadLibraryTable("libcdio", {{"libcdio.so.19"}, {"libcdio_cdda.so.2"}, {"libcdio_paranoia.so.2"}},
                              {BASS_CDIO_FUNCTIONS(LAZYLOAD_SYMBOL)}))
            return false;
        // libcdio's own handler ends the process on an error message (a
        // missing image is one); the calls' results say what went wrong.
        api.cdio_log_set_handler([](cdio_log_level_t, const char *) {});
        return true;
    }();
    return loaded ? &api : nullptr;
}

}  // namespace bass
