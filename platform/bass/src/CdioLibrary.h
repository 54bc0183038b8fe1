#pragma once
// libcdio, libcdio_cdda and libcdio_paranoia are opened the first time a CD
// drive or image is asked for, not when the library is loaded. Every call
// goes through the table below; without them there are no drives, so the
// BASS_CD_ entry points fail with BASS_ERROR_DEVICE.
// cdio.h first: audio.h uses its types.
#include <cdio/cdio.h>
#include <cdio/audio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include "LazyLibrary.h"

#define BASS_CDIO_FUNCTIONS(X)                                                                                 \
    /* libcdio */                                                                                              \
    X(cdio_audio_play_msf) X(cdio_audio_read_subchannel) X(cdio_audio_stop) X(cdio_destroy) X(cdio_free)       \
    X(cdio_free_device_list) X(cdio_get_devices) X(cdio_get_drive_cap) X(cdio_get_first_track_num)             \
    X(cdio_get_hwinfo) X(cdio_get_mcn) X(cdio_get_num_tracks) X(cdio_get_track) X(cdio_get_track_format)       \
    X(cdio_get_track_last_lsn) X(cdio_get_track_lba) X(cdio_get_track_lsn) X(cdio_log_set_handler)             \
    X(cdio_lsn_to_msf) X(cdio_msf_to_lsn) X(cdio_open) X(cdio_open_cue) X(cdio_read_audio_sectors)             \
    /* libcdio_cdda */                                                                                         \
    X(cdio_cddap_close_no_free_cdio) X(cdio_cddap_identify_cdio) X(cdio_cddap_open)                            \
    /* libcdio_paranoia */                                                                                     \
    X(cdio_paranoia_free) X(cdio_paranoia_init) X(cdio_paranoia_modeset) X(cdio_paranoia_read)                 \
    X(cdio_paranoia_seek)

namespace bass {

struct CdioFunctions {
    BASS_CDIO_FUNCTIONS(LAZYLOAD_POINTER)
};

// Loads the three libraries on the first call (and quietens libcdio's
// logging); nullptr when one cannot be loaded (the reason is written to
// stderr once).
const CdioFunctions *LoadCdio();

// The table, where LoadCdio() has already succeeded: there is a drive.
inline const CdioFunctions &Cdio() { return *LoadCdio(); }

}  // namespace bass
