#pragma once
// Decoding through FFmpeg (libavformat, libavcodec, libswresample). Used by
// libbass for its built-in formats and URL streams, and by the bass_ffmpeg
// add-on for its curated list; each decides which containers and codecs it
// takes.
#include <memory>
#include <string>

#include "Internal.h"
#include "Source.h"

struct AVInputFormat;

namespace bass {

// Detects the container from the first bytes (and the name's extension);
// the source is rewound. nullptr when nothing matches well enough. Only
// once LoadFfmpeg() has succeeded. headerLength: fewer first bytes, for a
// channel made for its length alone.
const AVInputFormat *ProbeContainer(ByteSource &src, const std::string &name, bool headerLength = false);

// Says whether a probed file is ours: the demuxer's short name, the audio
// codec id (AVCodecID) and whether it carries a real video stream.
using FfmpegAcceptFn = bool (*)(const char *demuxer, int codecId, bool hasVideo);

// Opens the best audio stream. format may be nullptr (probe through the
// source, for network streams). On failure *error is a BASS_ERROR_* code
// (BASS_ERROR_NOTAVAIL when FFmpeg cannot be loaded). headerLength: the
// container's own duration from a short probe of its headers.
std::unique_ptr<Decoder> OpenFfmpegDecoder(std::unique_ptr<ByteSource> src, const AVInputFormat *format,
                                           const std::string &name, FfmpegAcceptFn accept, int *error,
                                           bool headerLength = false);

}  // namespace bass
