// TAGS_Read over TagLib: a format text whose %XXXX fields are replaced by
// the tags of the channel's file (empty when absent).
//
// What a read keeps is bounded: an ID3v2 frame beyond kMaxTagFrameBytes (a
// picture of many MB, or a hostile frame of 100 MB) is skipped without being
// read, and the twelve fields a caller asks for one after the other come
// from one read of the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/fileref.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "Internal.h"
#include "Source.h"

namespace {

std::atomic<bool> g_utf8{false};
thread_local std::string t_result;

// The largest ID3v2 frame a tag read takes in: texts are far smaller, and a
// cover picture above this is not worth holding a caller for.
constexpr uint32_t kMaxTagFrameBytes = 4u << 20;
// A tag of up to this size is read as it stands (TagLib reads it whole).
constexpr uint32_t kPlainTagBytes = 8u << 20;

uint32_t SyncSafe(const unsigned char *p) {
    return (uint32_t(p[0] & 0x7f) << 21) | (uint32_t(p[1] & 0x7f) << 14) | (uint32_t(p[2] & 0x7f) << 7) |
           uint32_t(p[3] & 0x7f);
}
uint32_t BigEndian(const unsigned char *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool ReadAt(int fd, uint64_t offset, void *buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, static_cast<char *>(buffer) + got, size - got, static_cast<off_t>(offset + got));
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// A large ID3v2.3/2.4 tag at the start of the file rebuilt without its
// oversized frames, read frame header by frame header (the big frames'
// bytes are never read). False when the file starts with no such tag or
// with one small enough to read as it is, or one this can't walk
// (unsynchronised as a whole, version 2.2, damaged): then the plain read.
bool TrimmedId3v2Tag(const std::string &path, TagLib::ByteVector *tag) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    unsigned char header[10];
    if (!ReadAt(fd, 0, header, sizeof header) || memcmp(header, "ID3", 3) != 0) return false;
    const unsigned version = header[3];
    const unsigned flags = header[5];
    const uint32_t size = SyncSafe(header + 6);
    if (size <= kPlainTagBytes || (version != 3 && version != 4) || (flags & 0x80)) return false;
    uint64_t at = 10;
    const uint64_t end = std::min<uint64_t>(10 + uint64_t(size), static_cast<uint64_t>(st.st_size));
    if (flags & 0x40) {  // extended header: its size, then past it
        unsigned char ext[4];
        if (!ReadAt(fd, at, ext, 4)) return false;
        at += version == 4 ? SyncSafe(ext) : uint64_t(BigEndian(ext)) + 4;
    }
    TagLib::ByteVector frames;
    while (at + 10 <= end) {
        unsigned char fh[10];
        if (!ReadAt(fd, at, fh, sizeof fh) || fh[0] == 0) break;  // padding
        const uint32_t frameSize = version == 4 ? SyncSafe(fh + 4) : BigEndian(fh + 4);
        const uint64_t next = at + 10 + frameSize;
        if (next > end) break;
        if (frameSize <= kMaxTagFrameBytes) {
            std::string bytes(10 + frameSize, '\0');
            if (!ReadAt(fd, at, bytes.data(), bytes.size())) break;
            frames.append(TagLib::ByteVector(bytes.data(), static_cast<unsigned>(bytes.size())));
        }
        at = next;
    }
    unsigned char out[10] = {'I', 'D', '3', static_cast<unsigned char>(version), 0, 0, 0, 0, 0, 0};
    const uint32_t outSize = frames.size();
    out[6] = (outSize >> 21) & 0x7f;
    out[7] = (outSize >> 14) & 0x7f;
    out[8] = (outSize >> 7) & 0x7f;
    out[9] = outSize & 0x7f;
    *tag = TagLib::ByteVector(reinterpret_cast<const char *>(out), 10);
    tag->append(frames);
    return true;
}

TagLib::PropertyMap ReadProperties(const std::string &path) {
    TagLib::PropertyMap props;
    // A pipe, a device or a socket is never opened: TagLib's open would wait.
    if (!bass::IsRegularFile(path)) return props;
    TagLib::ByteVector trimmed;
    if (TrimmedId3v2Tag(path, &trimmed)) {
        TagLib::ByteVectorStream stream(trimmed);
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (file.isValid()) props = file.properties();
        return props;
    }
    TagLib::FileRef file(path.c_str(), false);
    if (!file.isNull() && file.file()) props = file.file()->properties();
    return props;
}

// The fields of the file read last, while it stays the same file: callers ask
// for one field at a time.
struct ReadCache {
    std::mutex mutex;
    std::string path;
    struct timespec modified {};
    off_t size = -1;
    TagLib::PropertyMap props;
};
ReadCache g_cache;

TagLib::PropertyMap CachedProperties(const std::string &path) {
    struct stat st {};
    const bool known = stat(path.c_str(), &st) == 0;
    {
        std::lock_guard<std::mutex> guard(g_cache.mutex);
        if (known && g_cache.path == path && g_cache.size == st.st_size &&
            g_cache.modified.tv_sec == st.st_mtim.tv_sec && g_cache.modified.tv_nsec == st.st_mtim.tv_nsec)
            return g_cache.props;
    }
    TagLib::PropertyMap props = ReadProperties(path);
    std::lock_guard<std::mutex> guard(g_cache.mutex);
    g_cache.path = known ? path : std::string();
    g_cache.size = st.st_size;
    g_cache.modified = st.st_mtim;
    g_cache.props = props;
    return props;
}

struct Field {
    const char *code;
    const char *property;
};

const Field kFields[] = {
    {"TITL", "TITLE"},       {"ARTI", "ARTIST"},     {"ALBM", "ALBUM"},       {"GNRE", "GENRE"},
    {"YEAR", "DATE"},        {"CMNT", "COMMENT"},    {"TRCK", "TRACKNUMBER"}, {"COMP", "COMPOSER"},
    {"COPY", "COPYRIGHT"},   {"SUBT", "SUBTITLE"},   {"AART", "ALBUMARTIST"}, {"DISC", "DISCNUMBER"},
};

std::string Text(const TagLib::String &s) { return s.to8Bit(g_utf8.load()); }

}  // namespace

using namespace bass;

extern "C" {

BASSDEF(BOOL) TAGS_SetUTF8(BOOL enable) {
    g_utf8 = enable != 0;
    return TRUE;
}

BASSDEF(DWORD) TAGS_GetVersion(void) { return 0x00010000; }

BASSDEF(const char *) TAGS_Read(DWORD handle, const char *format) {
    t_result.clear();
    if (!format) return t_result.c_str();
    std::string path;
    if (ChannelPtr ch = FindChannel(handle)) {
        std::lock_guard<std::recursive_mutex> guard(ch->lock);
        if (ch->kind != ChannelKind::Url) path = ch->filename;
    }
    TagLib::PropertyMap props;
    if (!path.empty()) props = CachedProperties(path);
    for (const char *p = format; *p;) {
        if (*p == '%' && p[1] == '%') {
            t_result.push_back('%');
            p += 2;
            continue;
        }
        bool replaced = false;
        if (*p == '%') {
            for (const Field &f : kFields) {
                if (strncmp(p + 1, f.code, 4) != 0) continue;
                auto it = props.find(f.property);
                if (it != props.end() && !it->second.isEmpty()) t_result += Text(it->second.front());
                p += 5;
                replaced = true;
                break;
            }
        }
        if (!replaced) t_result.push_back(*p++);
    }
    return t_result.c_str();
}

}  // extern "C"
