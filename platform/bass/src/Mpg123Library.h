#pragma once
// libmpg123 is opened the first time an MPEG audio file is decoded, not
// when the library is loaded. Every call goes through the table below;
// OpenMpegDecoder checks LoadMpg123() first and fails with
// BASS_ERROR_NOTAVAIL when libmpg123 cannot be loaded.
#include <mpg123.h>

#include "LazyLibrary.h"

// The header renames some functions with macros (mpg123_param to
// mpg123_param2, mpg123_info to mpg123_info2); the table uses the names the
// library exports, since the symbol looked up is the name as written here.
// Its large-file renaming (mpg123_seek_64...) is off on this platform.
#ifdef mpg123_seek
#error "libmpg123's large-file names are on: name the suffixed functions in the table"
#endif

#define BASS_MPG123_FUNCTIONS(X)                                                                            \
    X(mpg123_close) X(mpg123_delete) X(mpg123_format) X(mpg123_format_none) X(mpg123_getformat)             \
    X(mpg123_info2) X(mpg123_init) X(mpg123_length) X(mpg123_new) X(mpg123_open_handle) X(mpg123_param2)    \
    X(mpg123_read) X(mpg123_replace_reader_handle) X(mpg123_scan) X(mpg123_seek)

namespace bass {

struct Mpg123Functions {
    BASS_MPG123_FUNCTIONS(LAZYLOAD_POINTER)
};

// Loads libmpg123 (and runs its global set-up) on the first call; nullptr
// when it cannot be loaded (the reason is written to stderr once).
const Mpg123Functions *LoadMpg123();

// The table, where LoadMpg123() has already succeeded: inside a decoder
// that exists.
inline const Mpg123Functions &Mpg123() { return *LoadMpg123(); }

}  // namespace bass
