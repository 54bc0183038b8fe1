#include "SdlLibrary.h"

#include "LibraryTable.h"

namespace bass {

const SdlFunctions *LoadSdl() {
    static SdlFunctions api;
    // SDL 2's soname has stayed the same through all its releases.
    static const bool loaded = LoadLibraryTable("SDL2", {{"libSDL2-2.0.so.0"}}, {BASS_SDL_FUNCTIONS(LAZYLOAD_SYMBOL)});
    return loaded ? &api : nullptr;
}

}  // namespace bass
