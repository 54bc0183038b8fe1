// File and memory byte sources.
#include "Source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "bass.h"

namespace bass {
namespace {

// Position keeping shared by the sources of known size.
class SizedSource : public ByteSource {
public:
    // The position may run from 0 up to and including size_. Seeking to the end is allowed, and
    // Read then returns 0. A negative position or one past the end is refused and leaves pos_
    // unchanged.
    explicit SizedSource(int64_t size) : size_(size) {}
    bool Seek(int64_t position) override {
        if (position < 0 || position > size_) return false;
        pos_ = position;
        return true;
    }
    int64_t Tell() override { return pos_; }
    int64_t Size() override { return size_; }

protected:
    int64_t size_;
    int64_t pos_ = 0;
};

class FileSource : public SizedSource {
public:
    FileSource(int fd, int64_t start, int64_t size) : SizedSource(size), fd_(fd), start_(start) {}
    ~FileSource() override {
        if (map_ != MAP_FAILED) munmap(map_, mapBytes_);
        close(fd_);
    }
    const uint8_t *Mapped() override {
        // The file is mapped on the first call and stays mapped until the destructor. An empty
        // source never maps and always returns nullptr.
        if (map_ == MAP_FAILED && size_ > 0) {
            // mmap wants an offset on a page boundary.
            const int64_t page = sysconf(_SC_PAGESIZE);
            // Rounds down to a page boundary and remembers how far the wanted bytes lie past it.
            // With 4096-byte pages and start_ 5000, from is 4096, skip_ is 904, and mapBytes_ is
            // 904 + size_.
            const int64_t from = start_ - start_ % page;
            mapBytes_ = static_cast<size_t>(start_ - from + size_);
            map_ = mmap(nullptr, mapBytes_, PROT_READ, MAP_PRIVATE, fd_, from);
            // A failed mmap leaves map_ at MAP_FAILED, so the next call tries again. Read keeps
            // working through pread either way.
            if (map_ == MAP_FAILED) return nullptr;
            skip_ = static_cast<size_t>(start_ - from);
        }
        return map_ == MAP_FAILED ? nullptr : static_cast<const uint8_t *>(map_) + skip_;
    }
    long Read(void *buffer, size_t size) override {
        // size_ bounds every read, so bytes beyond a length-limited window are never returned,
        // even though the file itself goes on.
        int64_t left = size_ - pos_;
        if (left <= 0) return 0;
        size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(size)));
        // pread takes an absolute offset and leaves the descriptor's own position alone. start_ +
        // pos_ turns the source's position into a place in the file.
        ssize_t got = pread(fd_, buffer, want, start_ + pos_);
        if (got < 0) return -1;
        pos_ += got;
        return static_cast<long>(got);
    }

private:
    int fd_;
    int64_t start_;
    void *map_ = MAP_FAILED;
    size_t mapBytes_ = 0, skip_ = 0;
};

class MemorySource : public SizedSource {
public:
    MemorySource(const void *data, int64_t size) : SizedSource(size), data_(static_cast<const uint8_t *>(data)) {}
    const uint8_t *Mapped() override { return data_; }
    long Read(void *buffer, size_t size) override {
        int64_t left = size_ - pos_;
        if (left <= 0) return 0;
        size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(size)));
        // Stays inside the block, because n never exceeds size_ - pos_.
        memcpy(buffer, data_ + pos_, n);
        pos_ += static_cast<int64_t>(n);
        return static_cast<long>(n);
    }

private:
    const uint8_t *data_;
};

}  // namespace

bool IsRegularFile(const std::string &path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

size_t ReadBytesAt(ByteSource &src, int64_t at, uint8_t *to, size_t size) {
    // A place past Size makes Seek fail, so 0 is returned. The loop repeats because one Read may
    // return fewer bytes than asked. It stops at the end or on an error.
    if (!src.Seek(at)) return 0;
    size_t filled = 0;
    while (filled < size) {
        const long got = src.Read(to + filled, size - filled);
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
    }
    return filled;
}

int64_t AudioDataEnd(ByteSource &src) {
    int64_t end = src.Size();
    uint8_t tail[32];
    // An ID3v1 tag is the last 128 bytes and starts with "TAG". It is cut first because an APEv2
    // tag sits before it.
    if (end >= 128 && ReadBytesAt(src, end - 128, tail, 3) == 3 && memcmp(tail, "TAG", 3) == 0) end -= 128;
    if (end >= 32 && ReadBytesAt(src, end - 32, tail, 32) == 32 && memcmp(tail, "APETAGEX", 8) == 0) {
        // The footer's little-endian size is in bytes 12 to 15. When the top bit of byte 23 is
        // set, a 32-byte header in front is cut too. For example, size 1024 with that bit gives
        // 1056.
        const int64_t bytes = int64_t(tail[12]) | (int64_t(tail[13]) << 8) | (int64_t(tail[14]) << 16) |
                              (int64_t(tail[15]) << 24);
        const int64_t whole = bytes + ((tail[23] & 0x80) ? 32 : 0);
        // A size larger than what is left is ignored, and end stays where it was.
        if (whole <= end) end -= whole;
    }
    return end;
}

std::unique_ptr<ByteSource> OpenFileSource(const std::string &path, uint64_t offset, uint64_t length,
                                           int *error) {
    // Non-blocking, so that a pipe put in the file's place after a check
    // can't hold the caller in open(); fstat then refuses it. Reads of a
    // regular file ignore the flag.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    // fstat checks the descriptor actually opened, not the path again, so the file checked is the
    // file read.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        *error = BASS_ERROR_FILEOPEN;
        return nullptr;
    }
    int64_t fileSize = st.st_size;
    // An offset past the end clamps to the file's size, which gives an empty source rather than an
    // error. A 1000-byte file with offset 1200 gives start 1000 and size 0.
    int64_t start = static_cast<int64_t>(std::min<uint64_t>(offset, static_cast<uint64_t>(fileSize)));
    int64_t size = fileSize - start;
    // A length of 0 means up to the end. A length reaching past the end is trimmed to what the
    // file has.
    if (length != 0) size = std::min<int64_t>(size, static_cast<int64_t>(length));
    return std::make_unique<FileSource>(fd, start, size);
}

std::unique_ptr<ByteSource> OpenMemorySource(const void *data, uint64_t length) {
    // The source reads the caller's block in place; nothing is copied into it.
    return std::make_unique<MemorySource>(data, static_cast<int64_t>(length));
}

}  // namespace bass
