// Creating and freeing channels: file streams, user streams, modules and
// tempo streams.
#include <cstdio>
#include <cstring>

#include "Internal.h"
#include "Source.h"

namespace bass {
namespace {

// A user stream: the caller's STREAMPROC fills buffers in the channel's format.
class UserDecoder : public Decoder {
public:
    // The sample width comes from the flags: float is 4 bytes, otherwise 8-bit is 1, otherwise 2.
    // origres records the width in bits.
    UserDecoder(DWORD f, DWORD c, DWORD flags, STREAMPROC *proc, void *user)
        : proc_(proc), user_(user), sampleBytes_((flags & BASS_SAMPLE_FLOAT) ? 4 : (flags & BASS_SAMPLE_8BITS) ? 1 : 2) {
        freq = f;
        chans = c;
        origres = sampleBytes_ * 8;
    }
    // BASS_StreamCreate writes this after registration, since the handle exists only once
    // AddChannel has run. It is what proc receives as its handle.
    DWORD handle = 0;

    // Asks proc for exactly maxFrames frames' worth of bytes in the channel's format, converts
    // what came back to floats, and returns whole frames.
    long Read(float *out, DWORD maxFrames) override {
        if (!proc_ || done_) return 0;
        const size_t samples = static_cast<size_t>(maxFrames) * chans;
        raw_.resize(samples * sampleBytes_);
        DWORD result = proc_(handle, raw_.data(), static_cast<DWORD>(raw_.size()), user_);
        if (result & BASS_STREAMPROC_END) done_ = true;
        // Removes the end flag from the count, clamps it to the buffer, turns bytes into samples
        // and drops a partial frame. For 16-bit stereo, 4098 bytes give 2049 samples, then 2048,
        // which is 1024 frames.
        size_t got = std::min<size_t>(result & ~BASS_STREAMPROC_END, raw_.size()) / sampleBytes_;
        got -= got % chans;
        if (sampleBytes_ == 4) {
            memcpy(out, raw_.data(), got * sizeof(float));
        } else if (sampleBytes_ == 2) {
            const auto *s = reinterpret_cast<const int16_t *>(raw_.data());
            for (size_t i = 0; i < got; ++i) out[i] = s[i] / 32768.0f;
        } else {
            // 8-bit samples are unsigned with 128 as silence, so 0 maps to -1.0 and 255 to just
            // under 1.0.
            for (size_t i = 0; i < got; ++i) out[i] = (static_cast<int>(raw_[i]) - 128) / 128.0f;
        }
        // kStalled means proc gave nothing yet but has not ended. 0 is reserved for the real end,
        // after proc set BASS_STREAMPROC_END.
        if (got == 0) return done_ ? 0 : kStalled;
        return static_cast<long>(got / chans);
    }

private:
    STREAMPROC *proc_;
    void *user_;
    DWORD sampleBytes_;
    std::vector<uint8_t> raw_;
    bool done_ = false;
};

// Flags a channel keeps from its creation flags.
constexpr DWORD kKeptFlags = BASS_SAMPLE_8BITS | BASS_SAMPLE_MONO | BASS_SAMPLE_LOOP | BASS_SAMPLE_FLOAT |
                             BASS_STREAM_PRESCAN | BASS_STREAM_AUTOFREE | BASS_STREAM_DECODE | BASS_STREAM_BLOCK |
                             BASS_STREAM_STATUS | BASS_MUSIC_RAMP | BASS_MUSIC_RAMPS | BASS_MUSIC_SURROUND |
                             BASS_MUSIC_SURROUND2 | BASS_MUSIC_FT2MOD | BASS_MUSIC_PT1MOD | BASS_MUSIC_NONINTER;

}  // namespace

std::unique_ptr<Decoder> MakeUserDecoder(DWORD freq, DWORD chans, DWORD flags, STREAMPROC *proc, void *user) {
    return std::make_unique<UserDecoder>(freq, chans, flags, proc, user);
}

DWORD RegisterNewChannel(std::unique_ptr<Decoder> decoder, ChannelKind kind, DWORD flags, const std::string &name) {
    auto ch = std::make_shared<Channel>();
    ch->kind = kind;
    // Any creation flag outside kKeptFlags is dropped here, so only those are stored on the
    // channel.
    ch->flags = flags & kKeptFlags;
    ch->decoder = std::move(decoder);
    ch->filename = name;
    return AddChannel(ch);
}

// Opens a file or memory block with the built-in decoders, then the add-ons.
static std::unique_ptr<Decoder> OpenAnyDecoder(BOOL mem, const void *file, QWORD offset, QWORD length,
                                               DWORD flags, std::string *name, int *error) {
    std::unique_ptr<ByteSource> src;
    if (mem) {
        // A memory block of length 0 is refused as a format error before any decoder is tried.
        if (length == 0) {
            *error = BASS_ERROR_FILEFORM;
            return nullptr;
        }
        src = OpenMemorySource(file, length);
    } else {
        *name = static_cast<const char *>(file);
        src = OpenFileSource(*name, offset, length, error);
        if (!src) return nullptr;
    }
    auto decoder = OpenBuiltinDecoder(std::move(src), *name, (flags & BASS_STREAM_HEADERLENGTH) != 0, error);
    // An add-on may decode what the built-in decoders cannot, even without FFmpeg.
    const bool notOurs = *error == BASS_ERROR_FILEFORM || *error == BASS_ERROR_CODEC || *error == BASS_ERROR_NOTAVAIL;
    // Add-ons are tried only for a whole file named by path, never for a memory block or an offset
    // or length window. They are tried only when the built-in decoders reported the format, codec
    // or availability as not theirs.
    if (!decoder && !mem && notOurs && offset == 0 && length == 0) {
        int pluginError = BASS_ERROR_FILEFORM;
        decoder = OpenPluginDecoder(*name, &pluginError);
        // An add-on's own FILEFORM keeps the built-in decoders' error. Any other add-on error
        // replaces it.
        if (!decoder && pluginError != BASS_ERROR_FILEFORM) *error = pluginError;
    }
    return decoder;
}

// Where a file's sound lies, tags at either end left out: ID3v2 tags (a
// cover picture can take megabytes) and FLAC's metadata blocks before it,
// ID3v1 and APEv2 tags after it. Every step reads a few bytes at a place
// inside the file, and each walk is bounded by the file's size.
bool AudioDataSpan(const std::string &path, QWORD *start, QWORD *end) {
    int error = BASS_OK;
    std::unique_ptr<ByteSource> file = OpenFileSource(path, 0, 0, &error);
    if (!file) return false;
    // True only when all count bytes were read, so each walk below stops at the file's end.
    auto readAt = [&file](uint64_t at, unsigned char *bytes, size_t count) {
        return ReadBytesAt(*file, static_cast<int64_t>(at), bytes, count) == count;
    };
    const uint64_t size = static_cast<uint64_t>(file->Size());
    uint64_t first = 0;
    unsigned char head[10];
    // ID3v2 tags, one after another (a few files carry two).
    for (int tags = 0; tags < 8 && readAt(first, head, 10) && std::memcmp(head, "ID3", 3) == 0 && head[3] != 0xFF;
         ++tags) {
        if ((head[6] | head[7] | head[8] | head[9]) & 0x80) break;  // not a tag size
        // Each size byte carries 7 bits. The bytes 00 00 02 01 give a body of 257. With the footer
        // flag (0x10) set, first moves by 10 + 257 + 10 = 277.
        const uint64_t body = (uint64_t(head[6]) << 21) | (uint64_t(head[7]) << 14) | (uint64_t(head[8]) << 7) | head[9];
        first += 10 + body + ((head[5] & 0x10) ? 10 : 0);
    }
    // FLAC: the metadata blocks (pictures among them) up to the last one.
    if (readAt(first, head, 4) && std::memcmp(head, "fLaC", 4) == 0) {
        uint64_t at = first + 4;
        // Each block header holds a type byte, whose top bit marks the last block, and a 3-byte
        // big-endian length. If no last block is reached within 4096 blocks or before the end,
        // first stays at "fLaC".
        for (int blocks = 0; blocks < 4096 && readAt(at, head, 4); ++blocks) {
            at += 4 + ((uint64_t(head[1]) << 16) | (uint64_t(head[2]) << 8) | head[3]);
            if (head[0] & 0x80) {
                first = at;
                break;
            }
        }
    }
    uint64_t last = static_cast<uint64_t>(AudioDataEnd(*file));
    // When the leading and trailing tags meet or overlap, the whole file is given as the span
    // instead.
    if (first >= last) {
        first = 0;
        last = size;
    }
    *start = first;
    *end = last;
    return true;
}

}  // namespace bass

using namespace bass;

extern "C" {

BASSDEF(HSTREAM) BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC *proc, void *user) {
    return Guarded<HSTREAM>(0u, [&]() -> HSTREAM {
        if (!OutputInitialized()) return Fail(BASS_ERROR_INIT, 0u);
        // The checks run in this order: initialisation, then rate, then channel count. The first
        // failure decides the error code.
        if (freq < 100 || freq > 384000) return Fail(BASS_ERROR_FREQ, 0u);
        if (chans < 1 || chans > 32) return Fail(BASS_ERROR_FORMAT, 0u);
        auto decoder = MakeUserDecoder(freq, chans, flags, proc, user);
        // The raw pointer is kept because the decoder is moved into the channel. It is needed to
        // write the handle once registration has made one.
        auto *userDecoder = decoder.get();
        DWORD handle = RegisterNewChannel(std::move(decoder), ChannelKind::User, flags, "");
        static_cast<UserDecoder *>(userDecoder)->handle = handle;
        SetError(BASS_OK);
        return handle;
    });
}

BASSDEF(HSTREAM) BASS_StreamCreateFile(BOOL mem, const void *file, QWORD offset, QWORD length, DWORD flags) {
    return Guarded<HSTREAM>(0u, [&]() -> HSTREAM {
        if (!OutputInitialized()) return Fail(BASS_ERROR_INIT, 0u);
        // A null file is an illegal parameter for a memory block but a file-open error for a path.
        if (!file) return Fail(mem ? BASS_ERROR_ILLPARAM : BASS_ERROR_FILEOPEN, 0u);
        int error = BASS_OK;
        std::string name;
        auto decoder = OpenAnyDecoder(mem, file, offset, length, flags, &name, &error);
        // A decoder that failed without setting an error is reported as a format error.
        if (!decoder) return Fail(error == BASS_OK ? BASS_ERROR_FILEFORM : error, 0u);
        DWORD handle = RegisterNewChannel(std::move(decoder), ChannelKind::Stream, flags, name);
        SetError(BASS_OK);
        return handle;
    });
}

BASSDEF(HMUSIC) BASS_MusicLoad(BOOL mem, const void *file, QWORD offset, DWORD length, DWORD flags, DWORD freq) {
    return Guarded<HMUSIC>(0u, [&]() -> HMUSIC {
        if (!OutputInitialized()) return Fail(BASS_ERROR_INIT, 0u);
        if (!file) return Fail(mem ? BASS_ERROR_ILLPARAM : BASS_ERROR_FILEOPEN, 0u);
        std::unique_ptr<ByteSource> src;
        std::string name;
        int error = BASS_OK;
        if (mem) {
            if (length == 0) return Fail(BASS_ERROR_FILEFORM, 0u);
            src = OpenMemorySource(file, length);
        } else {
            name = static_cast<const char *>(file);
            // For a path, OpenFileSource sets the error itself, BASS_ERROR_FILEOPEN.
            src = OpenFileSource(name, offset, length, &error);
            if (!src) return Fail(error, 0u);
        }
        // A freq of 0 takes the output's rate. Modules then need 1000 to 384000, a lower bound
        // stricter than user streams' 100.
        if (freq == 0) freq = OutputFreq();
        if (freq < 1000 || freq > 384000) return Fail(BASS_ERROR_FREQ, 0u);
        auto decoder = OpenModuleDecoder(std::move(src), flags, freq, &error);
        if (!decoder) return Fail(error, 0u);
        DWORD handle = RegisterNewChannel(std::move(decoder), ChannelKind::Music, flags, name);
        SetError(BASS_OK);
        return handle;
    });
}

static BOOL FreeOfKind(DWORD handle, bool music) {
    ChannelPtr ch = FindChannel(handle);
    // The handle must exist and be of the matching kind. BASS_StreamFree refuses a music handle,
    // and BASS_MusicFree refuses every other kind.
    if (!ch || (ch->kind == ChannelKind::Music) != music) return Fail(BASS_ERROR_HANDLE, FALSE);
    // Still checked, because another thread may free the channel between FindChannel and
    // FreeChannel's take.
    if (!FreeChannel(handle)) return Fail(BASS_ERROR_HANDLE, FALSE);
    return Ok();
}

BASSDEF(BOOL) BASS_StreamFree(HSTREAM handle) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL { return FreeOfKind(handle, false);    });
}
BASSDEF(BOOL) BASS_MusicFree(HMUSIC handle) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL { return FreeOfKind(handle, true);    });
}

BASSDEF(DWORD) BASS_FX_GetVersion(void) {
    SetError(BASS_OK);
    return 0x02040000;
}

BASSDEF(HSTREAM) BASS_FX_TempoCreate(DWORD chan, DWORD flags) {
    return Guarded<HSTREAM>(0u, [&]() -> HSTREAM {
        ChannelPtr source = FindChannel(chan);
        if (!source) return Fail(BASS_ERROR_HANDLE, 0u);
        // Only a decoding channel can feed a tempo stream, and a tempo stream cannot feed another
        // one.
        if (!source->IsDecode()) return Fail(BASS_ERROR_DECODE, 0u);
        if (source->kind == ChannelKind::Tempo) return Fail(BASS_ERROR_ILLTYPE, 0u);
        auto ch = std::make_shared<Channel>();
        {
            // The decoder is built and the name copied while holding the source's lock, so other
            // holders of that lock cannot change the source meanwhile.
            std::lock_guard<std::recursive_mutex> guard(source->lock);
            ch->decoder = MakeTempoDecoder(source);
            ch->filename = source->filename;
        }
        ch->kind = ChannelKind::Tempo;
        ch->flags = flags & kKeptFlags;
        ch->source = source;
        // With BASS_FX_FREESOURCE, freeing this tempo stream frees its source too, through
        // FreeChannel.
        ch->freeSource = (flags & BASS_FX_FREESOURCE) != 0;
        DWORD handle = AddChannel(ch);
        SetError(BASS_OK);
        return handle;
    });
}

BASSDEF(DWORD) BASS_FX_TempoGetSource(HSTREAM chan) {
    return Guarded<DWORD>(0u, [&]() -> DWORD {
        ChannelPtr ch = FindChannel(chan);
        if (!ch || ch->kind != ChannelKind::Tempo) return Fail(BASS_ERROR_HANDLE, 0u);
        SetError(BASS_OK);
        // BASS_FX_TempoCreate sets source on every tempo channel it makes.
        return ch->source->handle;
    });
}

}  // extern "C"
