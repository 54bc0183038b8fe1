#include "OpenmptLibrary.h"

#include "LibraryTable.h"

namespace bass {

const OpenmptFunctions *LoadOpenmpt() {
    static OpenmptFunctions api;
    // libopenmpt's soname follows the major version of its API.
    static const bool loaded = LoadLibraryTable("libopenmpt", {{BASS_SONAME("libopenmpt", OPENMPT_API_VERSION_MAJOR)}},
                                                {BASS_OPENMPT_FUNCTIONS(LAZYLOAD_SYMBOL)});
    return loaded ? &api : nullptr;
}

}  // namespace bass
