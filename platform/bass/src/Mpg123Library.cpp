#include "Mpg123Library.h"

#include "LibraryTable.h"

namespace bass {

const Mpg123Functions *LoadMpg123() {
    static Mpg123Functions api;
    static const bool loaded = [] {
        // Debian 12's soname; the header's version macros are API levels, not
        // the soname, which has stayed 0 through them.
        if (!LoadLibraryTable("libmpg123", {{"libmpg123.so.0"}}, {BASS_MPG123_FUNCTIONS(LAZYLOAD_SYMBOL)}))
            return false;
        api.mpg123_init();
        return true;
    }();
    return loaded ? &api : nullptr;
}

}  // namespace bass
