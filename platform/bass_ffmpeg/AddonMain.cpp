// bass_ffmpeg.so: an add-on of libbass that decodes a curated list of
// formats through FFmpeg. It claims audio formats only: never a module or a
// video extension, and files with a real video stream are refused.
#include <cstring>
#include <memory>

#include "FfmpegDecoder.h"
#include "FfmpegLibrary.h"
#include "Source.h"
#include "bass_addon.h"

namespace {

using bass::Decoder;

constexpr DWORD kVersion = 0x01000000;  // 1.0.0.0

// The first field of each entry is the ctype CtypeFor returns for that format.
const BASS_PLUGINFORM kFormats[] = {
    {0x50001, "Free Lossless Audio Codec", "*.flac;*.fla"},
    {0x50002, "Opus", "*.opus"},
    {0x50003, "MPEG-4 Audio (AAC, ALAC)", "*.m4a;*.m4b;*.aac"},
    {0x50004, "Windows Media Audio", "*.wma"},
    {0x50005, "Monkey's Audio", "*.ape;*.mac"},
    {0x50006, "WavPack", "*.wv"},
    {0x50007, "Musepack", "*.mpc;*.mpp;*.mp+"},
    {0x50008, "True Audio", "*.tta"},
};

const BASS_PLUGININFO kInfo = {kVersion, sizeof kFormats / sizeof kFormats[0], kFormats};

bool Is(const char *a, const char *b) { return strcmp(a, b) == 0; }

// Which container/codec pairs are ours, and the ctype they report.
DWORD CtypeFor(const char *demuxer, int codec) {
    // Any pair not listed returns 0, which Accept takes as a refusal.
    if (Is(demuxer, "flac") && codec == AV_CODEC_ID_FLAC) return 0x50001;
    // Ogg is matched twice, since it carries either FLAC or Opus.
    if (Is(demuxer, "ogg") && codec == AV_CODEC_ID_FLAC) return 0x50001;
    if (Is(demuxer, "ogg") && codec == AV_CODEC_ID_OPUS) return 0x50002;
    // A substring test, so a demuxer whose name lists several containers, m4a among them, still
    // matches.
    if (strstr(demuxer, "m4a") && (codec == AV_CODEC_ID_AAC || codec == AV_CODEC_ID_ALAC)) return 0x50003;
    if (Is(demuxer, "aac") && codec == AV_CODEC_ID_AAC) return 0x50003;
    if (Is(demuxer, "asf") && (codec == AV_CODEC_ID_WMAV1 || codec == AV_CODEC_ID_WMAV2 || codec == AV_CODEC_ID_WMAPRO ||
                               codec == AV_CODEC_ID_WMALOSSLESS || codec == AV_CODEC_ID_WMAVOICE))
        return 0x50004;
    if (Is(demuxer, "ape") && codec == AV_CODEC_ID_APE) return 0x50005;
    if (Is(demuxer, "wv") && codec == AV_CODEC_ID_WAVPACK) return 0x50006;
    if ((Is(demuxer, "mpc") || Is(demuxer, "mpc8")) && (codec == AV_CODEC_ID_MUSEPACK7 || codec == AV_CODEC_ID_MUSEPACK8))
        return 0x50007;
    if (Is(demuxer, "tta") && codec == AV_CODEC_ID_TTA) return 0x50008;
    return 0;
}

// Passed to OpenFfmpegDecoder as its filter: a stream is taken only when hasVideo is false and the
// pair has a ctype.
bool Accept(const char *demuxer, int codec, bool hasVideo) { return !hasVideo && CtypeFor(demuxer, codec) != 0; }

// A first check on the probed container alone, made before any decoder is opened; the codec is
// checked later through Accept.
bool KnownContainer(const char *demuxer) {
    static const char *const kNames[] = {"flac", "ogg", "aac", "asf", "ape", "wv", "mpc", "mpc8", "tta"};
    for (const char *name : kNames)
        if (Is(demuxer, name)) return true;
    return strstr(demuxer, "m4a") != nullptr;
}

void *Open(const char *path, BASS_ADDON_STREAMINFO *out, int *error) {
    // A missing FFmpeg reports BASS_ERROR_NOTAVAIL, which keeps it apart from the
    // BASS_ERROR_FILEFORM of a file that is not ours.
    if (!bass::LoadFfmpeg()) {
        *error = BASS_ERROR_NOTAVAIL;
        return nullptr;
    }
    *error = BASS_ERROR_FILEFORM;
    auto src = bass::OpenFileSource(path, 0, 0, error);
    if (!src) return nullptr;
    const AVInputFormat *format = bass::ProbeContainer(*src, path);
    if (!format || !KnownContainer(format->name)) {
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    std::unique_ptr<Decoder> dec = bass::OpenFfmpegDecoder(std::move(src), format, path, Accept, error);
    if (!dec) return nullptr;
    out->freq = dec->freq;
    out->chans = dec->chans;
    // BASS_CTYPE_STREAM_OTHER is passed to libbass as 0.
    out->ctype = dec->ctype == BASS_CTYPE_STREAM_OTHER ? 0 : dec->ctype;
    out->origres = dec->origres;
    // An unknown length is reported as 0 frames.
    out->frames = dec->lengthKnown ? dec->frames : 0;
    // libbass holds the decoder through the returned pointer until Close deletes it.
    return dec.release();
}

// Each void* here is the Decoder released by Open.
long Read(void *dec, float *out, DWORD maxframes) { return static_cast<Decoder *>(dec)->Read(out, maxframes); }
BOOL Seek(void *dec, QWORD frame) { return static_cast<Decoder *>(dec)->Seek(frame) ? TRUE : FALSE; }
const char *Tags(void *dec, DWORD type) { return static_cast<Decoder *>(dec)->Tags(type); }
void Close(void *dec) { delete static_cast<Decoder *>(dec); }

const BASS_ADDON_TABLE kTable = {BASS_ADDON_ABI, &kInfo, Open, Read, Seek, Tags, Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const BASS_ADDON_TABLE *BASS_AddonQuery(DWORD bassversion) {
    // Only the upper 16 bits of the version are compared; on a mismatch the add-on returns null
    // and offers no table.
    if ((bassversion >> 16) != BASSVERSION) return nullptr;
    return &kTable;
}
