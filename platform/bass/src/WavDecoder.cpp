// Plain RIFF/WAVE files (integer PCM of 8 to 32 bits, 32- and 64-bit float,
// also in the extensible format) read here directly: such a file needs no
// codec, and playing it must not open FFmpeg with everything FFmpeg links.
// Anything else (ADPCM, RF64, damaged headers...) is left to FFmpeg.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Internal.h"
#include "Source.h"

namespace bass {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Upper limit on the channel count Open accepts.
constexpr unsigned kMaxChannels = 32;

// RIFF fields are little-endian: bytes 0x44 0xAC 0x00 0x00 read as 44100.
uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// Loops because a source may return fewer bytes than asked; a zero or negative read fails the
// whole request.
bool ReadFully(ByteSource &src, void *to, size_t n) {
    auto *bytes = static_cast<uint8_t *>(to);
    size_t filled = 0;
    while (filled < n) {
        const long got = src.Read(bytes + filled, n - filled);
        if (got <= 0) return false;
        filled += static_cast<size_t>(got);
    }
    return true;
}

class WavDecoder : public Decoder {
public:
    // False (and the source left at 0) when the file is not one this reads.
    bool Open(ByteSource &src) {
        uint8_t riff[12];
        // Every attempt starts from byte 0, and the first 12 bytes must carry the RIFF and WAVE
        // marks.
        if (!src.Seek(0) || !ReadFully(src, riff, 12) || memcmp(riff, "RIFF", 4) != 0 ||
            memcmp(riff + 8, "WAVE", 4) != 0)
            return false;
        const int64_t size = src.Size();
        int64_t at = 12;
        bool haveFormat = false;
        // Chunk by chunk; each step moves on by at least the 8 header bytes.
        for (int chunks = 0; chunks < 1000 && size > 0 && at + 8 <= size; ++chunks) {
            uint8_t head[8];
            if (!src.Seek(at) || !ReadFully(src, head, 8)) return false;
            const uint32_t length = Le32(head + 4);
            const int64_t body = at + 8;
            if (memcmp(head, "fmt ", 4) == 0) {
                uint8_t fmt[40] = {};
                // Up to 40 body bytes are read and the rest of fmt stays zero; a body under 16
                // bytes is refused.
                if (length < 16 || !ReadFully(src, fmt, std::min<uint32_t>(length, sizeof fmt))) return false;
                uint16_t tag = Le16(fmt);
                chans = Le16(fmt + 2);
                freq = Le32(fmt + 4);
                blockAlign_ = Le16(fmt + 12);
                bits_ = Le16(fmt + 14);
                if (tag == kFormatExtensible) {
                    // The extensible form needs the full 40 bytes, since its sub-format lies at
                    // offset 24.
                    if (length < 40) return false;
                    tag = Le16(fmt + 24);  // the sub-format GUID's first two bytes
                    static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
                    if (memcmp(fmt + 26, kGuidTail, sizeof kGuidTail) != 0) return false;
                }
                float_ = tag == kFormatFloat;
                if (tag != kFormatPcm && tag != kFormatFloat) return false;
                if (float_ ? (bits_ != 32 && bits_ != 64) : (bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32))
                    return false;
                // blockAlign_ must equal chans times bytes per sample (e.g. 6 for stereo 24-bit),
                // so Read can treat the data as packed frames.
                if (chans == 0 || chans > kMaxChannels || freq < 100 || freq > 384000 ||
                    blockAlign_ != chans * (bits_ / 8))
                    return false;
                haveFormat = true;
            } else if (memcmp(head, "data", 4) == 0) {
                if (!haveFormat) return false;
                dataStart_ = body;
                // A length past the end (a file still being written) counts to the end.
                const int64_t bytes = std::min<int64_t>(length, size - body);
                // Counts whole frames only: 1,000,003 bytes at a block align of 4 give 250,000
                // frames, and the trailing 3 bytes are ignored.
                frames = static_cast<QWORD>(std::max<int64_t>(bytes, 0) / blockAlign_);
                lengthKnown = true;
                ctype = BASS_CTYPE_STREAM_WAV;
                origres = bits_;
                // Success leaves the source at the first data byte, where Read starts.
                return src.Seek(dataStart_);
            }
            // A 5-byte chunk at 12 has its body at 20, so the next chunk starts at 12 + 8 + 5 + 1
            // = 26.
            at = body + length + (length & 1);  // chunks are padded to even lengths
        }
        return false;
    }

    // Takes ownership of the source after a successful Open; Read and Seek use it from then on.
    void Take(std::unique_ptr<ByteSource> src) { src_ = std::move(src); }

    long Read(float *out, DWORD maxFrames) override {
        // position_ never passes frames, because Seek refuses frames past it and a short read
        // lowers frames to position_.
        const QWORD left = frames - position_;
        const size_t n = static_cast<size_t>(std::min<QWORD>(left, maxFrames));
        if (n == 0) return 0;
        raw_.resize(n * blockAlign_);
        size_t filled = 0;
        while (filled < raw_.size()) {
            const long got = src_->Read(raw_.data() + filled, raw_.size() - filled);
            // A short or failed read ends the loop; the bytes of a partial last frame are dropped
            // by the division below.
            if (got <= 0) break;
            filled += static_cast<size_t>(got);
        }
        const size_t got = filled / blockAlign_;
        const size_t samples = got * chans;
        const uint8_t *p = raw_.data();
        for (size_t i = 0; i < samples; ++i) {
            switch (bits_) {
            // 8-bit samples are unsigned around 128: 0 gives -1.0 and 255 gives about 0.992.
            case 8: out[i] = (static_cast<int>(p[i]) - 128) / 128.0f; break;
            case 16: out[i] = static_cast<int16_t>(Le16(p + 2 * i)) / 32768.0f; break;
            case 24: {
                const uint8_t *s = p + 3 * i;
                // The three bytes go to the top of a 32-bit word, and the right shift brings them
                // back with their sign: bytes FF FF FF give -1.
                const int32_t v = static_cast<int32_t>((uint32_t(s[0]) << 8) | (uint32_t(s[1]) << 16) | (uint32_t(s[2]) << 24)) >> 8;
                out[i] = v / 8388608.0f;
                break;
            }
            case 32:
                if (float_) {
                    float f;
                    memcpy(&f, p + 4 * i, 4);
                    out[i] = f;
                } else {
                    // The division is done in double, so the 32-bit value is scaled before it is
                    // rounded to float.
                    out[i] = static_cast<float>(static_cast<int32_t>(Le32(p + 4 * i)) / 2147483648.0);
                }
                break;
            case 64: {
                double d;
                memcpy(&d, p + 8 * i, 8);
                out[i] = static_cast<float>(d);
                break;
            }
            }
        }
        position_ += got;
        // A file cut short ends where its data ends.
        if (got < n) frames = position_;
        return static_cast<long>(got);
    }

    bool Seek(QWORD frame) override {
        // A frame equal to frames is allowed and places the stream at its end.
        if (frame > frames) return false;
        if (!src_->Seek(dataStart_ + static_cast<int64_t>(frame) * blockAlign_)) return false;
        position_ = frame;
        return true;
    }

private:
    std::unique_ptr<ByteSource> src_;
    std::vector<uint8_t> raw_;
    int64_t dataStart_ = 0;
    QWORD position_ = 0;
    unsigned blockAlign_ = 0, bits_ = 0;
    bool float_ = false;
};

}  // namespace

// On failure the source is rewound to 0 and left with the caller, so it can be handed to another
// decoder. On success it is moved into the decoder, and src is left empty.
std::unique_ptr<Decoder> OpenWavDecoder(std::unique_ptr<ByteSource> &src) {
    auto dec = std::make_unique<WavDecoder>();
    if (!dec->Open(*src)) {
        src->Seek(0);
        return nullptr;
    }
    dec->Take(std::move(src));
    return dec;
}

}  // namespace bass
