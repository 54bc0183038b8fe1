// TAGS_Read over TagLib: a format text whose %XXXX fields are replaced by
// the tags of the channel's file (empty when absent); for a URL stream, the
// ID3v2 and ID3v1 tags its download kept (never a second download).
//
// What a read keeps is bounded: an ID3v2 frame beyond kMaxTagFrameBytes (a
// picture of many MB, or a hostile frame of 100 MB) is skipped without being
// read, an Ogg file's comment is read through its pages within the bounds
// (never gathered whole), FLAC, MP4 and APE files and ID3v2 tags through the
// bounded view of MetadataBounds.h (big pictures skipped, comments, items
// and frames counted), MP4, ASF, WAV and AIFF files as compact copies that
// hold their tags alone (TagLib keeps a record for every atom, object or
// chunk it meets), TagLib never reads a file from its path but through
// a stream that hands it at most kMaxTagReadBytes in all (a chunk, an item or
// an object of any size, anywhere in the file) in at most kMaxTagReads
// reads, each text handed
// out is cut to kMaxTagTextBytes, and the twelve fields a caller asks for one
// after the other come from one read of the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/tiostream.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>

#include "Internal.h"
#include "MetadataBounds.h"
#include "Source.h"

namespace {

std::atomic<bool> g_utf8{false};
thread_local std::string t_result;

// The largest ID3v2 frame a tag read takes in: texts are far smaller, and a
// cover picture above this is not worth holding a caller for.
constexpr uint32_t kMaxTagFrameBytes = 4u << 20;
// A tag of up to this size is read as it stands (TagLib reads it whole).
constexpr uint32_t kPlainTagBytes = 8u << 20;
constexpr int kMaxTagFrames = 65536;
// Far more reads than TagLib makes of any real file (a few per structure).
constexpr uint32_t kMaxTagReads = 65536;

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

// A large ID3v2 tag at the start of the file rebuilt without its oversized
// frames, read frame header by frame header (the big frames' bytes are never
// read). False when the file starts with no such tag or with one small
// enough to read as it is, or one this can't walk (unsynchronised as a
// whole, damaged): then the plain read.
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
    if (size <= kPlainTagBytes || version < 2 || version > 4 || (flags & 0x80)) return false;
    uint64_t at = 10;
    const uint64_t end = std::min<uint64_t>(10 + uint64_t(size), static_cast<uint64_t>(st.st_size));
    // Version 2.2: three-letter frame ids and sizes, no extended header.
    const unsigned headerBytes = version == 2 ? 6 : 10;
    if (version > 2 && (flags & 0x40)) {  // extended header: its size, then past it
        unsigned char ext[4];
        if (!ReadAt(fd, at, ext, 4)) return false;
        at += version == 4 ? SyncSafe(ext) : uint64_t(BigEndian(ext)) + 4;
    }
    TagLib::ByteVector frames;
    // Frames kept stop at what a plain tag may hold, and the walk after a
    // bounded number of headers: tiny frames by the million are no tag.
    uint32_t kept = 0;
    for (int walked = 0; at + headerBytes <= end && walked < kMaxTagFrames && frames.size() <= kPlainTagBytes &&
                         kept < bass::kMaxComments;
         ++walked) {
        unsigned char fh[10];
        if (!ReadAt(fd, at, fh, headerBytes) || fh[0] == 0) break;  // padding
        const uint32_t frameSize = version == 2   ? (uint32_t(fh[3]) << 16) | (uint32_t(fh[4]) << 8) | fh[5]
                                   : version == 4 ? SyncSafe(fh + 4)
                                                  : BigEndian(fh + 4);
        const uint64_t next = at + headerBytes + frameSize;
        if (next > end) break;
        if (frameSize <= kMaxTagFrameBytes) {
            std::string bytes(headerBytes + frameSize, '\0');
            if (!ReadAt(fd, at, bytes.data(), bytes.size())) break;
            frames.append(TagLib::ByteVector(bytes.data(), static_cast<unsigned>(bytes.size())));
            ++kept;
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

// Whether src starts with an ID3v2 tag big enough for TrimmedId3v2Tag.
bool LargeId3v2TagFirst(bass::ByteSource &src) {
    unsigned char h[10];
    if (!src.Seek(0)) return false;
    size_t got = 0;
    while (got < sizeof h) {
        const long n = src.Read(h + got, sizeof h - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return memcmp(h, "ID3", 3) == 0 && SyncSafe(h + 6) > kPlainTagBytes;
}

// TagLib reading a ByteSource (a file seen through its metadata bounds).
// What it reads in all is bounded (kMaxTagReadBytes): TagLib reads whole
// what a header says a tag, a chunk or an object holds, wherever it lies in
// the file, so a read past the bound comes back short (the part then reads
// as damaged) rather than costing memory and time the file decides. So is
// the count of its reads (kMaxTagReads): it reads each block, page or
// chunk header of a file on its own and keeps a record of many of them, so
// a file of a million tiny ones would cost it hundreds of MB; past the
// bound it meets the end of the file.
class SourceStream : public TagLib::IOStream {
public:
    SourceStream(std::string name, std::unique_ptr<bass::ByteSource> src) : name_(std::move(name)), src_(std::move(src)) {}
    TagLib::FileName name() const override { return name_.c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override {
        const int64_t left = std::max<int64_t>(src_->Size() - src_->Tell(), 0);
        if (reads_ >= kMaxTagReads) return {};
        ++reads_;
        const uint64_t allowed = std::min<uint64_t>({length, uint64_t(left), budget_});
        budget_ -= allowed;
        TagLib::ByteVector data(static_cast<unsigned>(allowed), '\0');
        size_t got = 0;
        while (got < data.size()) {
            const long n = src_->Read(data.data() + got, data.size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        data.resize(static_cast<unsigned>(got));
        return data;
    }
    void writeBlock(const TagLib::ByteVector &) override {}
    void insert(const TagLib::ByteVector &, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position p) override {
        int64_t target = offset;
        if (p == Current) target += src_->Tell();
        else if (p == End) target += src_->Size();
        src_->Seek(std::clamp<int64_t>(target, 0, src_->Size()));
    }
    long tell() const override { return static_cast<long>(src_->Tell()); }
    long length() override { return static_cast<long>(src_->Size()); }
    void truncate(long) override {}

private:
    std::string name_;
    std::unique_ptr<bass::ByteSource> src_;
    uint64_t budget_ = bass::kMaxTagReadBytes;
    uint32_t reads_ = 0;
};

bool ReadWhole(bass::ByteSource &src, uint64_t offset, size_t size, std::string *out) {
    out->assign(size, '\0');
    if (!src.Seek(static_cast<int64_t>(offset))) return false;
    size_t got = 0;
    while (got < size) {
        const long n = src.Read(out->data() + got, size - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// A FLAC file's tags alone: "fLaC", its stream info and its first comment
// block within the bounds of MetadataBounds.h (other blocks, pictures above
// all, are not read). False when the file does not start as a FLAC stream.
bool CompactFlac(bass::ByteSource &src, TagLib::ByteVector *flac) {
    std::string bytes;
    if (!ReadWhole(src, 0, 4, &bytes) || bytes != "fLaC") return false;
    std::string out = "fLaC";
    size_t lastHeader = std::string::npos;
    bool comments = false;
    uint64_t at = 4;
    for (int n = 0; n < 65536; ++n) {
        std::string h;
        if (!ReadWhole(src, at, 4, &h)) break;
        const bool last = (static_cast<unsigned char>(h[0]) & 0x80) != 0;
        const unsigned type = static_cast<unsigned char>(h[0]) & 0x7f;
        const uint32_t length = (uint32_t(static_cast<unsigned char>(h[1])) << 16) |
                                (uint32_t(static_cast<unsigned char>(h[2])) << 8) | static_cast<unsigned char>(h[3]);
        std::string block;
        bool changed = false;
        // Stream info is 34 bytes: a block that says more is not read whole.
        if ((type == 0 && length <= 1024 && ReadWhole(src, at + 4, length, &block)) ||
            (type == 4 && !comments && bass::BoundedVorbisComment(src, at + 4, at + 4 + length, &block, &changed))) {
            lastHeader = out.size();
            out += static_cast<char>(type);
            out += static_cast<char>((block.size() >> 16) & 0xff);
            out += static_cast<char>((block.size() >> 8) & 0xff);
            out += static_cast<char>(block.size() & 0xff);
            out += block;
            comments = comments || type == 4;
        }
        if (last) break;
        at += 4 + uint64_t(length);
    }
    if (lastHeader == std::string::npos) return false;
    out[lastHeader] = static_cast<char>(out[lastHeader] | 0x80);
    *flac = TagLib::ByteVector(out.data(), static_cast<unsigned>(out.size()));
    return true;
}

// The tags of a stream, read as a file of TagLib's kind.
template <class FileType>
TagLib::PropertyMap FileProperties(TagLib::IOStream *stream) {
    FileType file(stream, false);
    return file.isValid() ? file.properties() : TagLib::PropertyMap();
}

// The tags of a compact copy of a file.
template <class FileType>
TagLib::PropertyMap CopyProperties(const std::string &copy) {
    TagLib::ByteVector bytes(copy.data(), static_cast<unsigned>(copy.size()));
    TagLib::ByteVectorStream stream(bytes);
    return FileProperties<FileType>(&stream);
}

TagLib::PropertyMap ReadProperties(const std::string &path) {
    TagLib::PropertyMap props;
    // A pipe, a device or a socket is never opened: TagLib's open would wait.
    if (!bass::IsRegularFile(path)) return props;
    int error = 0;
    if (auto src = bass::OpenFileSource(path, 0, 0, &error)) {
        TagLib::ByteVector flac;
        if (CompactFlac(*src, &flac)) {
            TagLib::ByteVectorStream stream(flac);
            TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
            if (file.isValid()) props = file.properties();
            return props;
        }
        std::string comment;
        if (bass::BoundedOggComment(*src, &comment)) {
            TagLib::Ogg::XiphComment tag(TagLib::ByteVector(comment.data(), static_cast<unsigned>(comment.size())));
            return tag.properties();
        }
        std::string copy;
        if (bass::CompactAsfTags(*src, &copy)) return CopyProperties<TagLib::ASF::File>(copy);
        if (bass::CompactMp4Tags(*src, &copy)) return CopyProperties<TagLib::MP4::File>(copy);
        if (std::unique_ptr<bass::ByteSource> view = bass::CompactRiffView(src)) {
            char magic[4] = {};
            const bool wave = view->Read(magic, 4) == 4 && memcmp(magic, "RIFF", 4) == 0;
            view->Seek(0);
            SourceStream stream(path, std::move(view));
            if (wave) return FileProperties<TagLib::RIFF::WAV::File>(&stream);
            return FileProperties<TagLib::RIFF::AIFF::File>(&stream);
        }
        bool oversized = false;
        std::vector<bass::BytePatch> patches = bass::MetadataPatches(*src, &oversized);
        // An Ogg comment packet too big to be read: no tags rather than a wait.
        if (oversized) return props;
        // ID3v2 frames past the bound read as padding (a big tag at the start
        // is trimmed below instead: TagLib would read it whole).
        if (!LargeId3v2TagFirst(*src)) {
            std::vector<bass::BytePatch> id3 = bass::Id3v2TagPatches(*src);
            patches.insert(patches.end(), std::make_move_iterator(id3.begin()), std::make_move_iterator(id3.end()));
        }
        TagLib::ByteVector trimmed;
        if (patches.empty() && TrimmedId3v2Tag(path, &trimmed)) {
            TagLib::ByteVectorStream stream(trimmed);
            TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
            if (file.isValid()) props = file.properties();
            return props;
        }
        // Every other file through the bounded stream, never read by TagLib
        // from its path.
        src->Seek(0);
        SourceStream stream(path, bass::WithPatches(std::move(src), std::move(patches)));
        TagLib::FileRef file(&stream, false);
        if (!file.isNull() && file.file()) props = file.file()->properties();
    }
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

// A URL stream's ID3 tags as the download kept them (BASS_TAG_ID3V2 with
// the size its header gives, BASS_TAG_ID3 of 128 bytes), copied under the
// channel's lock ...
TagLib::ByteVector UrlStreamTagBytes(bass::Decoder &decoder) {
    TagLib::ByteVector bytes;
    if (const char *v2 = decoder.Tags(BASS_TAG_ID3V2))
        bytes.append(TagLib::ByteVector(v2, 10 + SyncSafe(reinterpret_cast<const unsigned char *>(v2) + 6)));
    if (const char *v1 = decoder.Tags(BASS_TAG_ID3)) bytes.append(TagLib::ByteVector(v1, 128));
    return bytes;
}

// ... and read outside it (the mixer takes that lock; the tag may be 1 MB).
TagLib::PropertyMap UrlStreamProperties(const TagLib::ByteVector &bytes) {
    if (bytes.isEmpty()) return {};
    TagLib::ByteVectorStream stream(bytes);
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    return file.isValid() ? file.properties() : TagLib::PropertyMap();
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
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        g_utf8 = enable != 0;
        return TRUE;
    });
}

BASSDEF(DWORD) TAGS_GetVersion(void) { return 0x00010000; }

BASSDEF(const char *) TAGS_Read(DWORD handle, const char *format) {
    return Guarded<const char *>("", [&]() -> const char * {
        t_result.clear();
        if (!format) return t_result.c_str();
        std::string path;
        TagLib::ByteVector urlTags;
        if (ChannelPtr ch = FindChannel(handle)) {
            std::lock_guard<std::recursive_mutex> guard(ch->lock);
            if (ch->kind != ChannelKind::Url) path = ch->filename;
            else urlTags = UrlStreamTagBytes(*ch->decoder);
        }
        TagLib::PropertyMap props = UrlStreamProperties(urlTags);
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
                    if (it != props.end() && !it->second.isEmpty()) t_result += bass::CutTagText(Text(it->second.front()));
                    p += 5;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) t_result.push_back(*p++);
        }
        return t_result.c_str();
    });
}

}  // extern "C"
