#include "FfmpegLibrary.h"

#include "LibraryTable.h"

// Sonames from the headers' major versions, so that a build against another
// FFmpeg opens the libraries it was built for.

namespace bass {

const FfmpegFunctions *LoadFfmpeg() {
    static FfmpegFunctions api;
    static const bool loaded = [] {
        if (!LoadLibraryTable("FFmpeg",
                              {{BASS_SONAME("libavutil", LIBAVUTIL_VERSION_MAJOR)},
                               {BASS_SONAME("libswresample", LIBSWRESAMPLE_VERSION_MAJOR)},
                               {BASS_SONAME("libavcodec", LIBAVCODEC_VERSION_MAJOR)},
                               {BASS_SONAME("libavformat", LIBAVFORMAT_VERSION_MAJOR)}},
                              {BASS_FFMPEG_FUNCTIONS(LAZYLOAD_SYMBOL)}))
            return false;
        api.av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    return loaded ? &api : nullptr;
}

}  // namespace bass
