#pragma once
// Byte sources the decoders read from: part of a file, or a memory block.
#include <cstdint>
#include <memory>
#include <string>

namespace bass {

struct ByteSource {
    virtual ~ByteSource() = default;
    // Bytes read, 0 at the end, -1 on error.
    virtual long Read(void *buffer, size_t size) = 0;
    // Absolute position; false when it cannot seek there.
    virtual bool Seek(int64_t position) = 0;
    virtual int64_t Tell() = 0;
    // Total size, -1 when unknown (network streams).
    virtual int64_t Size() = 0;
    virtual bool Seekable() { return true; }
    // The decoder has got to the data at this byte position (network
    // streams apply their metadata there).
    virtual void ReachedPosition(int64_t /*position*/) {}
    // The whole source as one block of memory, without reading it, where it
    // can be: a memory block as it stands, a file mapped read-only (its pages
    // cost memory only once touched). nullptr otherwise. Valid while the
    // source lives.
    virtual const uint8_t *Mapped() { return nullptr; }
};

// Whether path names a regular file, links followed. A pipe, a device or a
// socket is refused before it is opened: opening a pipe waits for a writer
// that may never come, and reading a device never ends.
bool IsRegularFile(const std::string &path);

// Reads up to size bytes at a place of src; the count read (fewer at the
// end or on an error).
size_t ReadBytesAt(ByteSource &src, int64_t at, uint8_t *to, size_t size);

// Where a file's sound ends in src: before an ID3v1 tag and an APEv2 tag
// (its footer says its size) before that.
int64_t AudioDataEnd(ByteSource &src);

// Opens length bytes of a file from offset (length 0 = to the end).
// nullptr and *error = BASS_ERROR_FILEOPEN when the file can't be read or
// is not a regular file.
std::unique_ptr<ByteSource> OpenFileSource(const std::string &path, uint64_t offset, uint64_t length,
                                           int *error);
// The block must stay valid while the source lives.
std::unique_ptr<ByteSource> OpenMemorySource(const void *data, uint64_t length);

}  // namespace bass
