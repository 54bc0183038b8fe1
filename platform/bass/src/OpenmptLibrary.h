#pragma once
// libopenmpt (its C API) is opened the first time a module is loaded, not
// when the library is loaded; it brings its own decoders (libmpg123,
// libvorbis, libogg) with it. Every call goes through the table below;
// OpenModuleDecoder checks LoadOpenmpt() first and fails with
// BASS_ERROR_NOTAVAIL when libopenmpt cannot be loaded.
#include <libopenmpt/libopenmpt.h>

#include "LazyLibrary.h"

#define BASS_OPENMPT_FUNCTIONS(X)                                                                          \
    X(openmpt_free_string) X(openmpt_module_create_from_memory2) X(openmpt_module_destroy)                 \
    X(openmpt_module_get_duration_seconds) X(openmpt_module_get_instrument_name)                           \
    X(openmpt_module_get_metadata) X(openmpt_module_get_num_instruments) X(openmpt_module_get_num_samples) \
    X(openmpt_module_get_sample_name) X(openmpt_module_read_float_mono)                                    \
    X(openmpt_module_read_interleaved_float_stereo) X(openmpt_module_set_position_seconds)                 \
    X(openmpt_module_set_render_param) X(openmpt_module_set_repeat_count)

namespace bass {

struct OpenmptFunctions {
    BASS_OPENMPT_FUNCTIONS(LAZYLOAD_POINTER)
};

// Loads libopenmpt on the first call; nullptr when it cannot be loaded (the
// reason is written to stderr once).
const OpenmptFunctions *LoadOpenmpt();

// The table, where LoadOpenmpt() has already succeeded: inside a decoder
// that exists.
inline const OpenmptFunctions &Openmpt() { return *LoadOpenmpt(); }

}  // namespace bass
