// MPEG audio layers 1-3 through libmpg123: float output, gapless, exact
// length from a scan of the frame headers, sample-accurate seeking.
#include "Internal.h"
#include "Mpg123Library.h"
#include "Source.h"

namespace bass {
namespace {

ssize_t ReadCallback(void *handle, void *buf, size_t size) {
    return static_cast<ByteSource *>(handle)->Read(buf, size);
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

    bool Open(std::unique_ptr<ByteSource> src, int *error) {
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
        if (mp_.mpg123_scan(handle_) == MPG123_OK) {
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

std::unique_ptr<Decoder> OpenMpegDecoder(std::unique_ptr<ByteSource> src, int *error) {
    if (!LoadMpg123()) {
        *error = BASS_ERROR_NOTAVAIL;
        return nullptr;
    }
    auto dec = std::make_unique<Mpg123Decoder>();
    if (!dec->Open(std::move(src), error)) return nullptr;
    return dec;
}

}  // namespace bass
