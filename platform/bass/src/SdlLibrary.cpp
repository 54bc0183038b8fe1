#include "SdlLibrary.h"

#include <cstdio>
#include <string>

namespace bass {

const SdlFunctions *LoadSdl() {
    static SdlFunctions api;
    static const bool loaded = [] {
        std::string error;
        // SDL 2's soname has stayed the same through all its releases.
        if (!lazyload::LoadLibrarySymbols({"libSDL2-2.0.so.0"}, {BASS_SDL_FUNCTIONS(LAZYLOAD_SYMBOL)}, &error)) {
            std::fprintf(stderr, "libbass: SDL2 cannot be loaded: %s\n", error.c_str());
            return false;
        }
        return true;
    }();
    return loaded ? &api : nullptr;
}

}  // namespace bass
