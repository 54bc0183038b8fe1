// MPEG audio layers 1-3 through libmpg123: float output, gapless, exact
// length from a scan of the frame headers, sample-accurate seeking. A
// channel made for its length alone (BASS_STREAM_HEADERLENGTH) reads no
// more than the first frames and a few samples of the file: the length its
// Xing, Info or VBRI header tells, else an estimate from the frames' mean
// size.
#include <algorithm>
#include <cstring>

#include "Internal.h"
#include "Mpg123Library.h"
#include "Source.h"

namespace bass {
namespace {

ssize_t ReadCallback(void *handle, void *buf, size_t size) {
    return static_cast<ByteSource *>(handle)->Read(buf, size);
}

// Bytes read at each of the places a length estimate samples frames.
constexpr size_t kSampleWindow = 3 * 1024;
constexpr int kSamplePlaces = 16;

// Whether the frame at the start of bytes carries a Xing, Info or VBRI
// header (its frame count then gives the length).
bool HasLengthHeader(const uint8_t *bytes, size_t size, const MpegHeader &h) {
    if (h.layer != 1) return false;  // layer III only
    const bool mono = (bytes[3] >> 6) == 3;
    const size_t sideInfo = h.version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    auto tagAt = [&](size_t at, const char *tag) { return at + 4 <= size && memcmp(bytes + at, tag, 4) == 0; };
    return tagAt(4 + sideInfo, "Xing") || tagAt(4 + sideInfo, "Info") || tagAt(4 + 32, "VBRI");
}

// Frames of sound per channel, estimated from the mean size of the frames
// found at a few places between start and end: a variable bit rate without
// a header that counts its frames. 0 when no frames are found.
QWORD EstimateMpegSamples(ByteSource &src, int64_t start, int64_t end) {
    if (end <= start) return 0;
    std::vector<uint8_t> window(kSampleWindow);
    uint64_t bytes = 0, frames = 0;
    unsigned samplesPerFrame = 0;
    for (int place = 0; place < kSamplePlaces; ++place) {
        const int64_t at = start + (end - start) * place / kSamplePlaces;
        const size_t got = ReadBytesAt(src, at, window.data(), std::min<int64_t>(kSampleWindow, end - at));
        // The first header followed by another of the same kind; then the
        // frames in a row that fit in the window.
        for (size_t p = 0; p + 4 <= got; ++p) {
            const MpegHeader h = ReadMpegHeader(window.data() + p);
            if (h.length < 4 || p + h.length + 4 > got) continue;
            const MpegHeader next = ReadMpegHeader(window.data() + p + h.length);
            if (next.length < 4 || next.layer != h.layer || next.rate != h.rate) continue;
            samplesPerFrame = h.samples;
            for (size_t q = p; q + 4 <= got;) {
                const MpegHeader f = ReadMpegHeader(window.data() + q);
                if (f.length < 4 || f.layer != h.layer || f.rate != h.rate || q + f.length > got) break;
                bytes += f.length;
                ++frames;
                q += f.length;
            }
            break;
        }
    }
    if (frames == 0 || bytes == 0) return 0;
    const double meanBytes = double(bytes) / double(frames);
    return static_cast<QWORD>(double(end - start) / meanBytes * samplesPerFrame);
}

off_t SeekCallback(void *handle, off_t offset, int whence) {
    auto *src = static_cast<ByteSource *>(handle);
    int64_t target = offset;
    if (whence == SEEK_CUR) target = src->Tell() + offset;
    else if (whence == SEEK_END) target = src->Size() + offset;
    return src->Seek(target) ? static_cast<off_t>(target) : -1;
}

class Mpg123Decoder : public Decoder {
public:
    ~Mpg123Decoder() override {
        if (handle_) {
            mp_.mpg123_close(handle_);
            mp_.mpg123_delete(handle_);
        }
    }

    bool Open(std::unique_ptr<ByteSource> src, bool headerLength, int *error) {
        src_ = std::move(src);
        int err = MPG123_OK;
        handle_ = mp_.mpg123_new(nullptr, &err);
        if (!handle_) return Failed(error, BASS_ERROR_MEM);
        mp_.mpg123_param2(handle_, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_GAPLESS | MPG123_QUIET | MPG123_SKIP_ID3V2, 0);
        // ID3v2 tags are skipped unread (tags come from TAGS_Read): a tag of
        // 100 MB would otherwise be parsed at every open.
        mp_.mpg123_param2(handle_, MPG123_RESYNC_LIMIT, 64 * 1024, 0);
        // A seek decodes this many frames before the target to refill the
        // bit reservoir; a low-rate VBR file borrows from up to 8 frames back
        // and gave silence after a seek with fewer.
        mp_.mpg123_param2(handle_, MPG123_PREFRAMES, 16, 0);
        if (mp_.mpg123_replace_reader_handle(handle_, ReadCallback, SeekCallback, nullptr) != MPG123_OK ||
            mp_.mpg123_open_handle(handle_, src_.get()) != MPG123_OK)
            return Failed(error, BASS_ERROR_FILEFORM);
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mp_.mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0)
            return Failed(error, BASS_ERROR_FILEFORM);
        // Keep one output format for the whole stream.
        mp_.mpg123_format_none(handle_);
        mp_.mpg123_format(handle_, rate, channels, MPG123_ENC_FLOAT_32);
        freq = static_cast<DWORD>(rate);
        chans = static_cast<DWORD>(channels);
        origres = 0;
        mpg123_frameinfo2 info{};
        ctype = BASS_CTYPE_STREAM_MP3;
        if (mp_.mpg123_info2(handle_, &info) == MPG123_OK) {
            if (info.layer == 1) ctype = BASS_CTYPE_STREAM_MP1;
            else if (info.layer == 2) ctype = BASS_CTYPE_STREAM_MP2;
        }
        if (headerLength) {
            frames = HeaderLength();
            lengthKnown = frames > 0;
        } else if (mp_.mpg123_scan(handle_) == MPG123_OK) {
            off_t length = mp_.mpg123_length(handle_);
            if (length > 0) {
                frames = static_cast<QWORD>(length);
                lengthKnown = true;
            }
        }
        if (!lengthKnown) return Failed(error, BASS_ERROR_FILEFORM);
        return true;
    }

    long Read(float *out, DWORD maxFrames) override {
        size_t wanted = static_cast<size_t>(maxFrames) * chans * sizeof(float);
        size_t total = 0;
        auto *bytes = reinterpret_cast<unsigned char *>(out);
        while (total < wanted && !finished_) {
            size_t done = 0;
            int rc = mp_.mpg123_read(handle_, bytes + total, wanted - total, &done);
            total += done;
            if (rc == MPG123_DONE || (rc != MPG123_OK && rc != MPG123_NEW_FORMAT && done == 0)) finished_ = true;
        }
        return static_cast<long>(total / (chans * sizeof(float)));
    }

    bool Seek(QWORD frame) override {
        if (mp_.mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) < 0) return false;
        finished_ = false;
        return true;
    }

private:
    // The length a Xing, Info or VBRI header gives (libmpg123 read it with
    // the first frame, its gapless trim applied), else the estimate from
    // sampled frames. The source's position is left where libmpg123 had it.
    QWORD HeaderLength() {
        const int64_t resume = src_->Tell();
        QWORD length = 0;
        const int64_t start = MpegAudioStart(*src_);
        uint8_t first[64] = {};
        const size_t got = start >= 0 ? ReadBytesAt(*src_, start, first, sizeof first) : 0;
        const MpegHeader h = got >= 4 ? ReadMpegHeader(first) : MpegHeader{};
        if (h.length >= 4 && HasLengthHeader(first, got, h)) {
            const off_t told = mp_.mpg123_length(handle_);
            if (told > 0) length = static_cast<QWORD>(told);
        }
        if (length == 0) length = EstimateMpegSamples(*src_, start >= 0 ? start : 0, AudioDataEnd(*src_));
        if (length == 0) {
            const off_t told = mp_.mpg123_length(handle_);
            if (told > 0) length = static_cast<QWORD>(told);
        }
        src_->Seek(resume);
        return length;
    }

    bool Failed(int *error, int code) {
        *error = code;
        return false;
    }
    const Mpg123Functions &mp_ = Mpg123();
    std::unique_ptr<ByteSource> src_;
    mpg123_handle *handle_ = nullptr;
    bool finished_ = false;
};

}  // namespace

std::unique_ptr<Decoder> OpenMpegDecoder(std::unique_ptr<ByteSource> src, bool headerLength, int *error) {
    if (!LoadMpg123()) {
        *error = BASS_ERROR_NOTAVAIL;
        return nullptr;
    }
    auto dec = std::make_unique<Mpg123Decoder>();
    if (!dec->Open(std::move(src), headerLength, error)) return nullptr;
    return dec;
}

}  // namespace bass
