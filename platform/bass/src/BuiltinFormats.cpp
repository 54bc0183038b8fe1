// The formats libbass decodes itself: MPEG audio through libmpg123; plain
// PCM and float WAV files directly; Ogg Vorbis, other WAV, AIFF and AU
// through FFmpeg. Anything else is left to the add-ons, so their claims stay
// meaningful. MPEG audio and plain WAV are recognised here first, so that
// playing them never opens FFmpeg (with everything FFmpeg links); only what
// those checks do not recognise goes to FFmpeg's probe.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FfmpegDecoder.h"
#include "FfmpegLibrary.h"
#include "Internal.h"
#include "Source.h"

namespace bass {

std::unique_ptr<Decoder> OpenMpegDecoder(std::unique_ptr<ByteSource> src, bool headerLength, int *error);
std::unique_ptr<Decoder> OpenWavDecoder(std::unique_ptr<ByteSource> &src);

MpegHeader ReadMpegHeader(const uint8_t *b) {
    MpegHeader h;
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return h;
    const unsigned version = (b[1] >> 3) & 3;  // 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
    const unsigned layer = (b[1] >> 1) & 3;    // 3 layer I, 2 layer II, 1 layer III
    const unsigned bitrateIndex = b[2] >> 4, rateIndex = (b[2] >> 2) & 3, padding = (b[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return h;
    static const unsigned kBitrates[2][3][15] = {
        // MPEG 1: layer I, II, III
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        // MPEG 2 and 2.5: layer I, II and III
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const unsigned kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const unsigned rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const unsigned bitrate = kBitrates[mpeg1 ? 0 : 1][3 - layer][bitrateIndex] * 1000;
    if (layer == 3) h.length = (12 * bitrate / rate + padding) * 4;
    else if (layer == 1 && !mpeg1) h.length = 72 * bitrate / rate + padding;
    else h.length = 144 * bitrate / rate + padding;
    h.version = version;
    h.layer = layer;
    h.rate = rate;
    h.samples = layer == 3 ? 384 : (layer == 1 && !mpeg1) ? 576 : 1152;
    return h;
}

namespace {

bool AcceptBuiltin(const char *demuxer, int codecId, bool hasVideo) {
    if (hasVideo) return false;
    if (strcmp(demuxer, "ogg") == 0) return codecId == AV_CODEC_ID_VORBIS;
    return strcmp(demuxer, "wav") == 0 || strcmp(demuxer, "w64") == 0 || strcmp(demuxer, "aiff") == 0 ||
           strcmp(demuxer, "au") == 0;
}

}  // namespace

int64_t MpegAudioStart(ByteSource &src) {
    auto readAt = [&src](int64_t at, uint8_t *to, size_t n) {
        if (!src.Seek(at)) return false;
        size_t filled = 0;
        while (filled < n) {
            const long got = src.Read(to + filled, n - filled);
            if (got <= 0) return false;
            filled += static_cast<size_t>(got);
        }
        return true;
    };
    int64_t at = 0;
    uint8_t b[10];
    for (int tags = 0; tags < 4 && readAt(at, b, 10) && memcmp(b, "ID3", 3) == 0; ++tags) {
        if ((b[6] | b[7] | b[8] | b[9]) & 0x80) break;  // not a tag size
        const int64_t size = (int64_t(b[6]) << 21) | (int64_t(b[7]) << 14) | (int64_t(b[8]) << 7) | b[9];
        at += 10 + size + ((b[5] & 0x10) ? 10 : 0);  // header, body, footer
    }
    const int64_t start = at;
    bool found = true;
    MpegHeader first;
    for (int frame = 0; frame < 3 && found; ++frame) {
        const MpegHeader h = readAt(at, b, 4) ? ReadMpegHeader(b) : MpegHeader{};
        if (frame == 0) first = h;
        found = h.length >= 4 && h.version == first.version && h.layer == first.layer && h.rate == first.rate;
        at += h.length;
    }
    src.Seek(0);
    return found ? start : -1;
}

std::unique_ptr<Decoder> OpenBuiltinDecoder(std::unique_ptr<ByteSource> src, const std::string &name,
                                            bool headerLength, int *error) {
    if (src->Size() == 0) {
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    if (MpegAudioStart(*src) >= 0) return OpenMpegDecoder(std::move(src), headerLength, error);
    if (std::unique_ptr<Decoder> wav = OpenWavDecoder(src)) return wav;
    if (!LoadFfmpeg()) {
        *error = BASS_ERROR_NOTAVAIL;
        return nullptr;
    }
    const AVInputFormat *format = ProbeContainer(*src, name, headerLength);
    if (!format) {
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    if (strcmp(format->name, "mp3") == 0) return OpenMpegDecoder(std::move(src), headerLength, error);
    if (!AcceptBuiltin(format->name, AV_CODEC_ID_NONE, false) && strcmp(format->name, "ogg") != 0) {
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    return OpenFfmpegDecoder(std::move(src), format, name, AcceptBuiltin, error, headerLength);
}

}  // namespace bass
