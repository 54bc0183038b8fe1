#include "FftwLibrary.h"

#include "LibraryTable.h"

namespace bass {

const FftwFunctions *LoadFftw() {
    static FftwFunctions api;
    // Debian 12's soname: fftw3.h has no version macro, and FFTW 3 has kept
    // soname 3 throughout.
    static const bool loaded = LoadLibraryTable("FFTW", {{"libfftw3f.so.3"}}, {BASS_FFTW_FUNCTIONS(LAZYLOAD_SYMBOL)});
    return loaded ? &api : nullptr;
}

}  // namespace bass
