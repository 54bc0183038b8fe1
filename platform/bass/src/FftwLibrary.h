#pragma once
// FFTW (single precision) is opened the first time FFT data is asked for,
// not when the library is loaded. Every call goes through the table below;
// BASS_ChannelGetData checks LoadFftw() first and fails with
// BASS_ERROR_NOTAVAIL when FFTW cannot be loaded.
#include <fftw3.h>

#include "LazyLibrary.h"

#define BASS_FFTW_FUNCTIONS(X)                                                                  \
    X(fftwf_alloc_complex) X(fftwf_alloc_real) X(fftwf_destroy_plan) X(fftwf_execute_dft_r2c) \
    X(fftwf_free) X(fftwf_plan_dft_r2c_1d)

namespace bass {

struct FftwFunctions {
    BASS_FFTW_FUNCTIONS(LAZYLOAD_POINTER)
};

// Loads FFTW on the first call; nullptr when it cannot be loaded (the
// reason is written to stderr once).
const FftwFunctions *LoadFftw();

// The table, where LoadFftw() has already succeeded.
inline const FftwFunctions &Fftw() { return *LoadFftw(); }

}  // namespace bass
