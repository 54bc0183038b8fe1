// The formats libbass decodes itself: MPEG audio through libmpg123; Ogg
// Vorbis, WAV, AIFF and AU through FFmpeg. Anything else is left to the
// add-ons, so their claims stay meaningful.
#include <cstring>

#include "FfmpegDecoder.h"
#include "FfmpegLibrary.h"
#include "Internal.h"
#include "Source.h"

namespace bass {

std::unique_ptr<Decoder> OpenMpegDecoder(std::unique_ptr<ByteSource> src, int *error);

namespace {

bool AcceptBuiltin(const char *demuxer, int codecId, bool hasVideo) {
    if (hasVideo) return false;
    if (strcmp(demuxer, "ogg") == 0) return codecId == AV_CODEC_ID_VORBIS;
    return strcmp(demuxer, "wav") == 0 || strcmp(demuxer, "w64") == 0 || strcmp(demuxer, "aiff") == 0 ||
           strcmp(demuxer, "au") == 0;
}

}  // namespace

std::unique_ptr<Decoder> OpenBuiltinDecoder(std::unique_ptr<ByteSource> src, const std::string &name,
                                            int *error) {
    if (src->Size() == 0) {
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    // Even MPEG audio is told apart by FFmpeg's probe.
    if (!LoadFfmpeg()) {
        *error = BASS_ERROR_NOTAVAIL;
        return nullptr;
    }
    const AVInputFormat *format = ProbeContainer(*src, name);
    if (!format) {
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    if (strcmp(format->name, "mp3") == 0) return OpenMpegDecoder(std::move(src), error);
    if (!AcceptBuiltin(format->name, AV_CODEC_ID_NONE, false) && strcmp(format->name, "ogg") != 0) {
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    return OpenFfmpegDecoder(std::move(src), format, name, AcceptBuiltin, error);
}

}  // namespace bass
