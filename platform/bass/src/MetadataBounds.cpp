#include "MetadataBounds.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>

namespace bass {
namespace {

// Headers read before the walk gives up (what lies beyond stays as it is):
// a real file has a handful of metadata blocks and reaches its comments
// within its first pages.
constexpr int kMaxFlacBlocks = 65536;
constexpr int kMaxOggPages = 65536;
// An Ogg comment packet above this (pictures kept as comments) keeps no
// comment at all.
constexpr uint64_t kMaxCommentPacketBytes = 16u << 20;

bool ReadAt(ByteSource &src, uint64_t offset, void *buffer, size_t size) {
    if (!src.Seek(static_cast<int64_t>(offset))) return false;
    size_t got = 0;
    while (got < size) {
        const long n = src.Read(static_cast<char *>(buffer) + got, size - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

uint32_t LittleEndian32(const unsigned char *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t LittleEndian64(const unsigned char *p) {
    return uint64_t(LittleEndian32(p)) | (uint64_t(LittleEndian32(p + 4)) << 32);
}

std::string LittleEndianBytes(uint32_t v) {
    return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                       static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
}

std::string BigEndian32(uint32_t v) {
    return std::string{static_cast<char>((v >> 24) & 0xff), static_cast<char>((v >> 16) & 0xff),
                       static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}

std::string BigEndian24(uint64_t v) {
    return std::string{static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 8) & 0xff),
                       static_cast<char>(v & 0xff)};
}

// Where a FLAC stream's "fLaC" starts: at 0, or past an ID3v2 tag.
bool FlacStart(ByteSource &src, uint64_t *start) {
    unsigned char head[10];
    if (!ReadAt(src, 0, head, 4)) return false;
    uint64_t at = 0;
    if (memcmp(head, "ID3", 3) == 0) {
        if (!ReadAt(src, 0, head, 10)) return false;
        const uint64_t size = (uint64_t(head[6] & 0x7f) << 21) | (uint64_t(head[7] & 0x7f) << 14) |
                              (uint64_t(head[8] & 0x7f) << 7) | uint64_t(head[9] & 0x7f);
        at = 10 + size + ((head[5] & 0x10) ? 10 : 0);
        if (!ReadAt(src, at, head, 4)) return false;
    }
    if (memcmp(head, "fLaC", 4) != 0) return false;
    *start = at;
    return true;
}

// The comment count of a Vorbis comment at offset (its vendor length first),
// when it lies within limit; false otherwise.
bool CommentCountAt(ByteSource &src, uint64_t offset, uint64_t limit, uint64_t *countAt, uint32_t *count) {
    unsigned char b[4];
    if (offset + 4 > limit || !ReadAt(src, offset, b, 4)) return false;
    const uint64_t at = offset + 4 + LittleEndian32(b);
    if (at + 4 > limit || !ReadAt(src, at, b, 4)) return false;
    *countAt = at;
    *count = LittleEndian32(b);
    return true;
}

// Reads forward through a source with a buffer: many small reads cost no
// more than a few large ones.
class ForwardReader {
public:
    ForwardReader(ByteSource &src, uint64_t at) : src_(src), at_(at) {}
    bool Read(void *out, size_t size) {
        auto *to = static_cast<char *>(out);
        while (size > 0) {
            if (at_ < start_ || at_ >= start_ + buffer_.size()) {
                buffer_.resize(kBufferBytes);
                start_ = at_;
                size_t got = 0;
                if (!src_.Seek(static_cast<int64_t>(at_))) return false;
                while (got < buffer_.size()) {
                    const long n = src_.Read(buffer_.data() + got, buffer_.size() - got);
                    if (n <= 0) break;
                    got += static_cast<size_t>(n);
                }
                buffer_.resize(got);
                if (got == 0) return false;
            }
            const size_t n = std::min<size_t>(size, static_cast<size_t>(start_ + buffer_.size() - at_));
            memcpy(to, buffer_.data() + (at_ - start_), n);
            to += n;
            at_ += n;
            size -= n;
        }
        return true;
    }
    bool U32(uint32_t *v) {
        unsigned char b[4];
        if (!Read(b, 4)) return false;
        *v = LittleEndian32(b);
        return true;
    }
    void Skip(uint64_t bytes) { at_ += bytes; }
    void MoveTo(uint64_t at) { at_ = at; }
    uint64_t At() const { return at_; }

private:
    static constexpr size_t kBufferBytes = 64 * 1024;
    ByteSource &src_;
    uint64_t at_;
    uint64_t start_ = 0;
    std::string buffer_;
};

// Chunk headers a walk reads at most (a real file has a handful; each costs
// the walk 8 bytes, so this is about the bytes a tag read takes in).
constexpr uint64_t kMaxChunksWalked = (12u << 20) / 8;

// A chunk name a tag reader takes: four printable bytes.
bool ValidChunkName(const unsigned char *c) {
    return std::all_of(c, c + 4, [](unsigned char b) { return b >= 32 && b <= 127; });
}

// The chunks of a RIFF or FORM file from its header on, read forward with a
// buffer (a million tiny chunks cost a few large reads), at most
// kMaxChunksWalked of them: visit(header, body offset, length, reader)
// for each, which may read the body through the reader and ends the walk by
// returning false. Walked as FFmpeg walks them (an odd size always followed
// by a pad byte) or, asTagReader, as TagLib does: a name it refuses or a
// size past the end ends them, a pad byte is one only where it is zero.
template <class Visit>
void WalkChunks(ByteSource &src, bool bigEndian, bool asTagReader, Visit &&visit) {
    const uint64_t size = uint64_t(std::max<int64_t>(src.Size(), 0));
    ForwardReader r(src, 12);
    for (uint64_t walked = 0; walked < kMaxChunksWalked && r.At() + 8 <= size; ++walked) {
        unsigned char c[8];
        if (!r.Read(c, 8) || (asTagReader && !ValidChunkName(c))) return;
        const uint32_t length = bigEndian ? (uint32_t(c[4]) << 24) | (uint32_t(c[5]) << 16) | (uint32_t(c[6]) << 8) | c[7]
                                          : LittleEndian32(c + 4);
        const uint64_t at = r.At();
        if (asTagReader && length > size - at) return;
        if (!visit(c, at, length, r)) return;
        r.MoveTo(at + length);
        if (length & 1) {
            char pad = 0;
            if (asTagReader && (!r.Read(&pad, 1) || pad != 0)) r.MoveTo(at + length);
            else if (!asTagReader) r.Skip(1);
        }
    }
}

}  // namespace

bool BoundedVorbisComment(ByteSource &src, uint64_t from, uint64_t to, std::string *out, bool *changed) {
    ForwardReader r(src, from);
    uint32_t vendor = 0, count = 0;
    if (!r.U32(&vendor) || from + 8 + uint64_t(vendor) > to) return false;
    std::string vendorText(std::min<size_t>(vendor, kMaxTagTextBytes), '\0');
    if (!r.Read(vendorText.data(), vendorText.size())) return false;
    r.Skip(vendor - vendorText.size());
    if (!r.U32(&count)) return false;
    std::string comments;
    uint32_t kept = 0;
    *changed = count > kMaxComments || vendor > kMaxTagTextBytes;
    for (uint32_t i = 0; i < count && kept < kMaxComments; ++i) {
        uint32_t length = 0;
        if (!r.U32(&length) || r.At() + length > to) return false;
        std::string comment(std::min<size_t>(length, kMaxTagTextBytes + 4), '\0');
        if (!r.Read(comment.data(), comment.size())) return false;
        r.Skip(length - comment.size());
        if (length > kMaxTagTextBytes) {
            *changed = true;
            const size_t equals = comment.find('=');
            if (equals == std::string::npos || equals > 64) continue;
            std::string key = comment.substr(0, equals);
            for (char &c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            if (key == "METADATA_BLOCK_PICTURE" || key == "COVERART") continue;
            comment = CutTagText(std::move(comment));
        }
        comments += LittleEndianBytes(static_cast<uint32_t>(comment.size())) + comment;
        ++kept;
    }
    *out = LittleEndianBytes(static_cast<uint32_t>(vendorText.size())) + vendorText + LittleEndianBytes(kept) + comments;
    return from + out->size() <= to;
}

namespace {

void FlacPatches(ByteSource &src, uint64_t start, std::vector<BytePatch> *patches) {
    uint64_t at = start + 4;
    uint32_t pictures = 0;
    bool commentsSeen = false;
    for (int n = 0; n < kMaxFlacBlocks; ++n) {
        unsigned char h[4];
        if (!ReadAt(src, at, h, 4)) return;
        const bool last = (h[0] & 0x80) != 0;
        const unsigned type = h[0] & 0x7f;
        const uint32_t length = (uint32_t(h[1]) << 16) | (uint32_t(h[2]) << 8) | h[3];
        const auto asPadding = [&] { patches->push_back({at, std::string(1, static_cast<char>((h[0] & 0x80) | 1))}); };
        if (type == 6) {  // PICTURE
            if (length > kMaxPictureBytes || pictures >= kMaxPictures) asPadding();
            else ++pictures;
        } else if (type == 4) {  // VORBIS_COMMENT
            uint64_t countAt = 0;
            uint32_t count = 0;
            std::string bounded;
            bool changed = false;
            if (commentsSeen) {
                asPadding();
            } else if (BoundedVorbisComment(src, at + 4, at + 4 + length, &bounded, &changed)) {
                // The bounded comments in a block of their own size, what is
                // left of the old one as padding after them, so that it is
                // skipped rather than read.
                const uint64_t rest = length - bounded.size();
                if (changed && rest >= 4) {
                    patches->push_back({at, std::string(1, static_cast<char>(4)) + BigEndian24(bounded.size()) + bounded +
                                                std::string(1, static_cast<char>((h[0] & 0x80) | 1)) +
                                                BigEndian24(rest - 4)});
                } else if (changed) {
                    patches->push_back({at + 4, std::move(bounded)});
                }
            } else if (CommentCountAt(src, at + 4, at + 4 + length, &countAt, &count) && count > kMaxComments) {
                patches->push_back({countAt, LittleEndianBytes(kMaxComments)});
            }
            commentsSeen = true;
        }
        if (last) return;
        at += 4 + uint64_t(length);
    }
}

uint32_t OggCrc(const unsigned char *data, size_t size) {
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xff];
    return crc;
}

// What one logical Ogg stream's walk knows so far.
struct OggStream {
    int prefix = -1;            // bytes before the comment packet's vendor length; -1: not a known codec
    int packet = 0;             // packets ended so far
    uint64_t inPacket = 0;      // bytes of the current packet seen
    uint64_t vendorField = 0;   // packet offset of the comment count, once known (0: not yet)
    uint64_t pagePos = 0;       // the page holding the count, and where in it
    size_t pageBytes = 0, countInPage = 0;
    uint32_t count = 0;
    bool found = false, done = false;
    // The last of the packets that hold metadata: the comment packet, and in
    // an Ogg FLAC stream every metadata block (pictures among them).
    int lastMetadata = 1;
    // The runs of pages that hold nothing but the middle of the current
    // packet (file offset, bytes), neighbours merged.
    std::vector<std::pair<uint64_t, uint64_t>> inner;
};

// The comment header's prefix for the codec whose first packet starts so.
int CommentPrefix(const unsigned char *id, size_t size) {
    const auto starts = [&](const char *magic, size_t n) { return size >= n && memcmp(id, magic, n) == 0; };
    if (starts("\x01vorbis", 7) || starts("\x80theora", 7)) return 7;
    if (starts("OpusHead", 8)) return 8;
    if (starts("\x7f" "FLAC", 5)) return 4;  // the comment packet is a FLAC metadata block
    if (starts("Speex   ", 8)) return 0;
    return -1;
}

// A whole Ogg page's checksum made again.
void SetOggCrc(std::string *page) {
    memset(page->data() + 22, 0, 4);
    const std::string crc = LittleEndianBytes(OggCrc(reinterpret_cast<const unsigned char *>(page->data()), page->size()));
    memcpy(page->data() + 22, crc.data(), 4);
}

// The page at pos with its comment count set to count and its checksum made
// again.
bool PatchedOggPage(ByteSource &src, const OggStream &s, uint32_t count, BytePatch *patch) {
    std::string page(s.pageBytes, '\0');
    if (!ReadAt(src, s.pagePos, page.data(), page.size())) return false;
    const std::string bytes = LittleEndianBytes(count);
    memcpy(page.data() + s.countInPage, bytes.data(), 4);
    SetOggCrc(&page);
    *patch = {s.pagePos, std::move(page)};
    return true;
}

// A run of pages in the middle of a comment packet as FFmpeg is shown it:
// pages of the same stream without segments (27 bytes each, their checksum
// right), the few bytes left over as zeros, which its demuxer passes over
// while it looks for the next page. So its packet ends with the first page's
// bytes and the last one's: the comment count, set to none, stops the
// parse, and the packet is never gathered whole.
void EmptyOggPages(uint32_t serial, uint64_t at, uint64_t bytes, std::vector<BytePatch> *patches) {
    // Version 0, "continued", no granule position, sequence 0, no segments.
    std::string page = std::string("OggS\0\x01", 6) + std::string(8, '\xff') + LittleEndianBytes(serial) +
                       std::string(9, '\0');
    SetOggCrc(&page);
    const uint64_t pages = bytes / page.size(), rest = bytes % page.size();
    patches->push_back({at, page, pages * page.size()});
    if (rest > 0) patches->push_back({at + pages * page.size(), std::string(rest, '\0')});
}

// The end of a metadata packet of packetBytes: the comment count within
// its bounds; above ffmpegBound (0: never) FFmpeg is shown the packet
// without its middle and, for the comment packet, no comment.
void FinishOggPacket(ByteSource &src, uint32_t serial, OggStream &s, uint64_t packetBytes, uint64_t ffmpegBound,
                     std::vector<BytePatch> *patches, bool *oversized) {
    const bool cut = ffmpegBound > 0 && packetBytes > ffmpegBound;
    if (s.packet == 1) {
        if (packetBytes > kMaxCommentPacketBytes) *oversized = true;
        const uint32_t bounded = packetBytes > kMaxCommentPacketBytes || cut ? 0 : std::min(s.count, kMaxComments);
        BytePatch patch;
        if (s.found && bounded != s.count && PatchedOggPage(src, s, bounded, &patch))
            patches->push_back(std::move(patch));
    }
    if (cut)
        for (const auto &[at, bytes] : s.inner) EmptyOggPages(serial, at, bytes, patches);
    s.inner.clear();
    s.done = s.packet >= s.lastMetadata;
}

void OggPatches(ByteSource &src, uint64_t ffmpegBound, std::vector<BytePatch> *patches, bool *oversized) {
    std::map<uint32_t, OggStream> streams;
    uint64_t pos = 0;
    for (int n = 0; n < kMaxOggPages; ++n) {
        unsigned char h[27 + 255];
        if (!ReadAt(src, pos, h, 27) || memcmp(h, "OggS", 4) != 0) break;
        const unsigned segments = h[26];
        if (!ReadAt(src, pos + 27, h + 27, segments)) break;
        const uint32_t serial = LittleEndian32(h + 14);
        const bool firstPage = (h[5] & 0x02) != 0;
        const uint64_t body = pos + 27 + segments;
        if (firstPage && !streams.count(serial)) {
            unsigned char id[9] = {};
            const size_t idBytes = segments > 0 ? std::min<size_t>(h[27], 9) : 0;
            ReadAt(src, body, id, idBytes);
            OggStream &added = streams[serial];
            added.prefix = CommentPrefix(id, idBytes);
            // Ogg FLAC: the count of metadata blocks that follow its first packet.
            if (idBytes == 9 && memcmp(id, "\x7f" "FLAC", 5) == 0)
                added.lastMetadata = std::clamp((id[7] << 8) | id[8], 1, 1024);
        }
        uint64_t pageBytes = 27 + segments;
        for (unsigned k = 0; k < segments; ++k) pageBytes += h[27 + k];
        uint64_t bodyBytes = 0;
        auto it = streams.find(serial);
        OggStream *s = it == streams.end() ? nullptr : &it->second;
        // A page that goes on with a metadata packet and does not end it.
        bool inner = s && !s->done && s->prefix >= 0 && s->packet >= 1 && s->inPacket > 0 && segments > 0;
        for (unsigned k = 0; k < segments; ++k) {
            const unsigned lace = h[27 + k];
            if (s && !s->done && s->prefix >= 0 && s->packet == 1) {
                // The comment packet: its vendor length, then its count, where
                // this segment holds them whole.
                const uint64_t from = s->inPacket, to = s->inPacket + lace;
                const uint64_t fileAt = body + bodyBytes;
                unsigned char b[4];
                const uint64_t vendorAt = uint64_t(s->prefix);
                if (s->vendorField == 0 && vendorAt >= from && vendorAt + 4 <= to &&
                    ReadAt(src, fileAt + (vendorAt - from), b, 4))
                    s->vendorField = vendorAt + 4 + LittleEndian32(b);
                if (s->vendorField != 0 && !s->found && s->vendorField >= from && s->vendorField + 4 <= to &&
                    ReadAt(src, fileAt + (s->vendorField - from), b, 4)) {
                    s->found = true;
                    s->count = LittleEndian32(b);
                    s->pagePos = pos;
                    s->pageBytes = static_cast<size_t>(pageBytes);
                    s->countInPage = static_cast<size_t>(fileAt + (s->vendorField - from) - pos);
                }
            }
            bodyBytes += lace;
            if (s) {
                s->inPacket += lace;
                if (lace < 255) {
                    inner = false;
                    if (s->prefix >= 0 && s->packet >= 1 && !s->done)
                        FinishOggPacket(src, serial, *s, s->inPacket, ffmpegBound, patches, oversized);
                    ++s->packet;
                    s->inPacket = 0;
                }
            }
        }
        if (inner) {
            if (!s->inner.empty() && s->inner.back().first + s->inner.back().second == pos)
                s->inner.back().second += pageBytes;
            else
                s->inner.emplace_back(pos, pageBytes);
        }
        pos += pageBytes;
        bool allDone = !streams.empty();
        for (auto &[id, each] : streams) allDone = allDone && (each.done || each.prefix < 0);
        if (allDone) return;
    }
    // A metadata packet that never ended within the walk is too big to keep.
    for (auto &[id, each] : streams)
        if (!each.done && each.prefix >= 0 && each.packet >= 1)
            FinishOggPacket(src, id, each, kMaxCommentPacketBytes + 1, ffmpegBound, patches, oversized);
}

// A source that lays out bytes of its own making: it knows its size and
// where its reader is, and a seek is a move within that size.
class PositionedSource : public ByteSource {
public:
    bool Seek(int64_t position) override {
        if (position < 0 || uint64_t(position) > size_) return false;
        at_ = uint64_t(position);
        return true;
    }
    int64_t Tell() override { return static_cast<int64_t>(at_); }
    int64_t Size() override { return static_cast<int64_t>(size_); }

protected:
    uint64_t size_ = 0, at_ = 0;
};

// The bytes of one packet, scattered over the bodies of the pages that hold
// it, read as one run (page headers left out).
class PacketSource : public PositionedSource {
public:
    PacketSource(ByteSource &src, std::vector<std::pair<uint64_t, uint64_t>> spans) : src_(src), spans_(std::move(spans)) {
        for (const auto &span : spans_) size_ += span.second;
    }
    long Read(void *buffer, size_t size) override {
        uint64_t start = 0;
        for (const auto &[at, length] : spans_) {
            if (at_ < start + length) {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(size, start + length - at_));
                if (!ReadAt(src_, at + (at_ - start), buffer, n)) return -1;
                at_ += n;
                return static_cast<long>(n);
            }
            start += length;
        }
        return 0;
    }

private:
    ByteSource &src_;
    std::vector<std::pair<uint64_t, uint64_t>> spans_;  // file offset, length
};

}  // namespace

bool BoundedOggComment(ByteSource &src, std::string *out) {
    uint32_t serial = 0;
    int prefix = -1, packet = 0;
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    uint64_t pos = 0;
    for (int n = 0; n < kMaxOggPages; ++n) {
        unsigned char h[27 + 255];
        if (!ReadAt(src, pos, h, 27) || memcmp(h, "OggS", 4) != 0) return false;
        const unsigned segments = h[26];
        if (!ReadAt(src, pos + 27, h + 27, segments)) return false;
        uint64_t at = pos + 27 + segments;
        if (n == 0) {  // the first stream's codec, by its first packet
            unsigned char id[8] = {};
            const size_t idBytes = segments > 0 ? std::min<size_t>(h[27], 8) : 0;
            ReadAt(src, at, id, idBytes);
            prefix = CommentPrefix(id, idBytes);
            serial = LittleEndian32(h + 14);
            if (prefix < 0) return false;
        }
        const bool ours = LittleEndian32(h + 14) == serial;
        for (unsigned k = 0; k < segments; ++k) {
            const unsigned lace = h[27 + k];
            if (ours && packet == 1 && lace > 0) {
                if (!spans.empty() && spans.back().first + spans.back().second == at) spans.back().second += lace;
                else spans.emplace_back(at, lace);
            }
            at += lace;
            if (ours && lace < 255 && ++packet == 2) {
                PacketSource comment(src, std::move(spans));
                bool changed = false;
                return BoundedVorbisComment(comment, uint64_t(prefix), uint64_t(comment.Size()), out, &changed);
            }
        }
        pos = at;
    }
    return false;
}

namespace {

// The largest header object an ASF file's compact copy keeps as it stands
// (the properties of the file and its streams, the content description);
// larger ones (the header extension, padding) are left out.
constexpr uint64_t kMaxCompactAsfObjectBytes = 64u << 10;

// One MP4 atom: where it starts, its type, where its children start and
// where it ends.
struct Mp4Atom {
    uint64_t at = 0, body = 0, end = 0;
    std::string type;
};

// The atom at at, within [at, to); false when there is none.
bool Mp4AtomAt(ByteSource &src, uint64_t at, uint64_t to, Mp4Atom *atom) {
    unsigned char h[16];
    if (at + 8 > to || !ReadAt(src, at, h, 8)) return false;
    uint64_t size = (uint64_t(h[0]) << 24) | (uint64_t(h[1]) << 16) | (uint64_t(h[2]) << 8) | h[3];
    uint64_t body = at + 8;
    if (size == 1) {
        if (!ReadAt(src, at + 8, h + 8, 8)) return false;
        size = 0;
        for (int i = 8; i < 16; ++i) size = (size << 8) | h[i];
        body += 8;
    } else if (size == 0) {
        size = to - at;
    }
    // Compared without adding: a 64-bit size may wrap past the end.
    if (size < body - at || to < at || size > to - at) return false;
    *atom = {at, body, at + size, std::string(reinterpret_cast<char *>(h + 4), 4)};
    return true;
}

// The atoms in [from, to), at most kMaxMp4Atoms of them.
constexpr int kMaxMp4Atoms = 4096;
std::vector<Mp4Atom> Mp4Children(ByteSource &src, uint64_t from, uint64_t to) {
    std::vector<Mp4Atom> atoms;
    Mp4Atom a;
    for (uint64_t at = from; atoms.size() < size_t(kMaxMp4Atoms) && Mp4AtomAt(src, at, to, &a); at = a.end)
        atoms.push_back(a);
    return atoms;
}

// A copy, not a pointer: the lists are often temporaries.
std::optional<Mp4Atom> Child(const std::vector<Mp4Atom> &atoms, const char *type) {
    for (const Mp4Atom &a : atoms)
        if (a.type == type) return a;
    return std::nullopt;
}

// The item list of an MP4 file (moov/udta/meta/ilst); false when it has none.
bool Mp4ItemList(ByteSource &src, Mp4Atom *ilst, std::vector<Mp4Atom> *path) {
    const int64_t size = src.Size();
    if (size < 8) return false;
    const std::vector<Mp4Atom> top = Mp4Children(src, 0, uint64_t(size));
    if (top.empty() || top.front().type != "ftyp") return false;
    const std::optional<Mp4Atom> moov = Child(top, "moov");
    if (!moov) return false;
    const std::optional<Mp4Atom> udta = Child(Mp4Children(src, moov->body, moov->end), "udta");
    if (!udta) return false;
    const std::vector<Mp4Atom> inUdta = Mp4Children(src, udta->body, udta->end);
    const std::optional<Mp4Atom> meta = Child(inUdta, "meta");
    if (!meta) return false;
    // "meta" is a full atom (version and flags first) in MP4 files, a plain
    // one in QuickTime files.
    unsigned char vf[4];
    const uint64_t metaBody = ReadAt(src, meta->body, vf, 4) && LittleEndian32(vf) == 0 ? meta->body + 4 : meta->body;
    const std::optional<Mp4Atom> found = Child(Mp4Children(src, metaBody, meta->end), "ilst");
    if (!found) return false;
    *ilst = *found;
    if (path) *path = {*moov, *udta, Mp4Atom{meta->at, metaBody, meta->end, "meta"}};
    return true;
}

// The first kMaxComments items of the list; *rest: where the items beyond
// them start (0 when there are none). Each item of its own key costs FFmpeg
// a look through all the keys before it.
std::vector<Mp4Atom> Mp4Items(ByteSource &src, const Mp4Atom &ilst, uint64_t *rest) {
    std::vector<Mp4Atom> items;
    *rest = 0;
    uint64_t at = ilst.body;
    Mp4Atom item;
    for (; Mp4AtomAt(src, at, ilst.end, &item); at = item.end) {
        if (items.size() >= kMaxComments) {
            *rest = at;
            break;
        }
        items.push_back(item);
    }
    return items;
}

// Whether an item of the list goes beyond the bounds: any item beyond
// kMaxPictureBytes (a cover, or a title of many MB), a cover past the first
// kMaxPictures, or an item past kMaxTagReadBytes kept in all.
std::vector<bool> Mp4ItemsOutOfBounds(const std::vector<Mp4Atom> &items) {
    std::vector<bool> out(items.size(), false);
    uint32_t pictures = 0;
    uint64_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const uint64_t bytes = items[i].end - items[i].at;
        const bool cover = items[i].type == "covr";
        out[i] = bytes > kMaxPictureBytes || (cover && pictures >= kMaxPictures) || kept + bytes > kMaxTagReadBytes;
        if (out[i]) continue;
        kept += bytes;
        if (cover) ++pictures;
    }
    return out;
}

void Mp4Patches(ByteSource &src, std::vector<BytePatch> *patches) {
    Mp4Atom ilst;
    if (!Mp4ItemList(src, &ilst, nullptr)) return;
    uint64_t rest = 0;
    const std::vector<Mp4Atom> items = Mp4Items(src, ilst, &rest);
    const std::vector<bool> out = Mp4ItemsOutOfBounds(items);
    // A "free" atom is skipped unread.
    for (size_t i = 0; i < items.size(); ++i)
        if (out[i]) patches->push_back({items[i].at + 4, "free"});
    // The items beyond the count: one "free" atom to the end of the list.
    if (rest != 0 && ilst.end - rest <= 0xffffffffull)
        patches->push_back({rest, BigEndian32(static_cast<uint32_t>(ilst.end - rest)) + "free"});
}

// An APEv2 tag at the end of the file (or before an ID3v1 tag there): its
// footer counts at most kMaxComments items, FFmpeg and TagLib reading that
// many. Each item of its own key costs FFmpeg a look through the keys before.
void ApePatches(ByteSource &src, std::vector<BytePatch> *patches) {
    const int64_t size = src.Size();
    for (const int64_t tail : {int64_t(0), int64_t(128)}) {
        unsigned char f[32];
        if (size < tail + 32 || !ReadAt(src, uint64_t(size - tail - 32), f, 32) || memcmp(f, "APETAGEX", 8) != 0)
            continue;
        if (LittleEndian32(f + 16) > kMaxComments)
            patches->push_back({uint64_t(size - tail - 32 + 16), LittleEndianBytes(kMaxComments)});
        return;
    }
}

const unsigned char kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const unsigned char kAsfExtendedContent[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                               0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};

// One object of an ASF file's header: where it starts, its size, its kind.
struct AsfObject {
    uint64_t at = 0, size = 0;
    std::string guid;
};

// The objects of an ASF file's header (at most 1024, each checked to lie
// within it), and the header's own first 30 bytes; false when src is no
// ASF file.
bool AsfHeaderObjects(ByteSource &src, std::vector<AsfObject> *objects, std::string *head) {
    unsigned char h[30];
    if (!ReadAt(src, 0, h, sizeof h) || memcmp(h, kAsfHeader, 16) != 0) return false;
    const uint64_t end = LittleEndian64(h + 16);
    const uint32_t count = LittleEndian32(h + 24);
    uint64_t at = 30;
    for (uint32_t n = 0; n < count && n < 1024 && at + 24 <= end; ++n) {
        unsigned char o[24];
        if (!ReadAt(src, at, o, sizeof o)) return false;
        const uint64_t size = LittleEndian64(o + 16);
        if (size < 24 || size > end - at) return false;
        objects->push_back({at, size, std::string(reinterpret_cast<char *>(o), 16)});
        at += size;
    }
    if (head) head->assign(reinterpret_cast<char *>(h), sizeof h);
    return true;
}

bool IsAsfObject(const AsfObject &o, const unsigned char *guid) { return memcmp(o.guid.data(), guid, 16) == 0; }

// An ASF header's extended content description counts at most kMaxComments
// descriptors (each of its own name costs FFmpeg a look through the names
// before it); FFmpeg goes on at the object's end whatever it read of it.
void AsfPatches(ByteSource &src, std::vector<BytePatch> *patches) {
    std::vector<AsfObject> objects;
    if (!AsfHeaderObjects(src, &objects, nullptr)) return;
    for (const AsfObject &o : objects) {
        unsigned char c[2];
        if (IsAsfObject(o, kAsfExtendedContent) && o.size >= 26 && ReadAt(src, o.at + 24, c, 2) &&
            (uint32_t(c[0]) | (uint32_t(c[1]) << 8)) > kMaxComments)
            patches->push_back({o.at + 24, std::string{static_cast<char>(kMaxComments & 0xff),
                                                        static_cast<char>(kMaxComments >> 8)}});
    }
}

// The extended content description object within the bounds: at most
// kMaxComments descriptors and kMaxPictureBytes of them in all, none over
// 4 x kMaxTagTextBytes (a picture kept as one is left out).
std::string BoundedAsfExtendedContent(ByteSource &src, const AsfObject &o) {
    ForwardReader r(src, o.at + 24);
    unsigned char c[2];
    if (!r.Read(c, 2)) return {};
    const uint32_t count = uint32_t(c[0]) | (uint32_t(c[1]) << 8);
    std::string kept;
    uint32_t keptCount = 0;
    for (uint32_t i = 0; i < count && keptCount < kMaxComments && r.At() < o.at + o.size; ++i) {
        unsigned char n[2];
        if (!r.Read(n, 2)) break;
        const uint32_t nameBytes = uint32_t(n[0]) | (uint32_t(n[1]) << 8);
        std::string name(nameBytes, '\0');
        unsigned char tv[4];
        if (!r.Read(name.data(), name.size()) || !r.Read(tv, 4)) break;
        const uint32_t valueBytes = uint32_t(tv[2]) | (uint32_t(tv[3]) << 8);
        if (r.At() + valueBytes > o.at + o.size) break;
        if (valueBytes > 4 * kMaxTagTextBytes || kept.size() + nameBytes + valueBytes > kMaxPictureBytes) {
            r.Skip(valueBytes);
            continue;
        }
        std::string value(valueBytes, '\0');
        if (!r.Read(value.data(), value.size())) break;
        kept += std::string(reinterpret_cast<char *>(n), 2) + name + std::string(reinterpret_cast<char *>(tv), 4) + value;
        ++keptCount;
    }
    const uint64_t size = 24 + 2 + kept.size();
    std::string out = o.guid;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((size >> (8 * i)) & 0xff));
    out += std::string{static_cast<char>(keptCount & 0xff), static_cast<char>(keptCount >> 8)} + kept;
    return out;
}

uint32_t SyncSafe32(const unsigned char *p) {
    return (uint32_t(p[0] & 0x7f) << 21) | (uint32_t(p[1] & 0x7f) << 14) | (uint32_t(p[2] & 0x7f) << 7) |
           uint32_t(p[3] & 0x7f);
}

// The ID3v2 tags from at on, one after another as FFmpeg reads them: a frame
// beyond kMaxPictureBytes, or a picture past the first kMaxPictures, is
// renamed to an id no reader knows (skipped unread); the walk of the frames
// ends after kMaxComments frames or kMaxId3Bytes kept, at a frame made to
// read as padding whose size passes the tag's end (readers stop there).
// Each text frame of its own key costs FFmpeg a look through the keys before.
constexpr uint64_t kMaxId3Bytes = 16u << 20;
constexpr int kMaxId3Tags = 64;
void Id3v2Patches(ByteSource &src, uint64_t at, std::vector<BytePatch> *patches) {
    uint32_t frames = 0, pictures = 0;
    uint64_t kept = 0;
    for (int t = 0; t < kMaxId3Tags; ++t) {
        unsigned char h[10];
        if (!ReadAt(src, at, h, 10) || memcmp(h, "ID3", 3) != 0 || ((h[6] | h[7] | h[8] | h[9]) & 0x80)) return;
        const unsigned version = h[3], flags = h[5];
        const uint64_t end = at + 10 + SyncSafe32(h + 6);
        const unsigned headerBytes = version == 2 ? 6 : 10;
        uint64_t p = at + 10;
        if (version < 2 || version > 4) return;
        if (version > 2 && (flags & 0x40)) {
            unsigned char ext[4];
            if (!ReadAt(src, p, ext, 4)) return;
            p += SyncSafe32(ext);
        }
        while (p + headerBytes <= end) {
            unsigned char fh[10];
            if (!ReadAt(src, p, fh, headerBytes) || fh[0] == 0) break;  // padding
            const uint32_t frameSize = version == 2   ? (uint32_t(fh[3]) << 16) | (uint32_t(fh[4]) << 8) | fh[5]
                                       : version == 4 ? SyncSafe32(fh + 4)
                                                      : (uint32_t(fh[4]) << 24) | (uint32_t(fh[5]) << 16) |
                                                            (uint32_t(fh[6]) << 8) | fh[7];
            const uint64_t next = p + headerBytes + frameSize;
            if (next > end) break;
            if (frames >= kMaxComments || kept + frameSize > kMaxId3Bytes) {
                patches->push_back({p, version == 2   ? std::string("\0\0\0\xff\xff\xff", 6)
                                       : version == 3 ? std::string("\0\0\0\0\xff\xff\xff\xff", 8)
                                                      : std::string("\0\0\0\0\x7f\x7f\x7f\x7f", 8)});
                break;
            }
            const bool picture = memcmp(fh, version == 2 ? "PIC" : "APIC", version == 2 ? 3 : 4) == 0;
            if (frameSize > kMaxPictureBytes || (picture && pictures >= kMaxPictures)) {
                patches->push_back({p, version == 2 ? "XXX" : "XXXX"});
            } else {
                kept += frameSize;
                pictures += picture ? 1 : 0;
            }
            ++frames;
            p = next;
        }
        at = end + ((version == 4 && (flags & 0x10)) ? 10 : 0);
    }
}

// The "id3 " chunks of a WAV file and the "ID3 " chunks of an AIFF file, where
// FFmpeg reads an ID3v2 tag each: the first kMaxId3Tags within the bounds,
// the rest shown as chunks it skips.
void ChunkId3v2Patches(ByteSource &src, std::vector<BytePatch> *patches) {
    unsigned char h[12];
    if (!ReadAt(src, 0, h, 12)) return;
    const bool riff = memcmp(h, "RIFF", 4) == 0 && memcmp(h + 8, "WAVE", 4) == 0;
    const bool form = memcmp(h, "FORM", 4) == 0 && (memcmp(h + 8, "AIFF", 4) == 0 || memcmp(h + 8, "AIFC", 4) == 0);
    if (!riff && !form) return;
    int tags = 0;
    WalkChunks(src, form, false, [&](const unsigned char *c, uint64_t at, uint32_t, ForwardReader &) {
        if (memcmp(c, riff ? "id3 " : "ID3 ", 4) == 0 || (riff && memcmp(c, "ID3 ", 4) == 0)) {
            if (tags++ < kMaxId3Tags) Id3v2Patches(src, at, patches);
            else patches->push_back({at - 8, "JUNK"});
        }
        return true;
    });
}

// The regions of each container that hold metadata alone, which FFmpeg's
// demuxers read whole (and copy again into their dictionaries): one over the
// bound is shown to FFmpeg under an id its demuxer skips by the region's
// size, unread. Tags come from the tag reader, never from FFmpeg.
struct ChunkForm {
    const char *magics[3];
    const char *types[3];
    bool bigEndian;
    const char *metadata[8];
};
const ChunkForm kChunkForms[] = {
    {{"RIFF", "RF64", nullptr}, {"WAVE", nullptr}, false,
     {"LIST", "list", "id3 ", "ID3 ", "bext", "iXML", "_PMX", nullptr}},
    {{"FORM", nullptr}, {"AIFF", "AIFC", nullptr}, true, {"ID3 ", "NAME", "AUTH", "(c) ", "ANNO", "COMT", nullptr}},
};
constexpr char kInertChunk[] = "JUNK";
// MP4 atoms that hold metadata alone: each child of a user data or a
// metadata atom and each item of an item list (the item list itself is
// walked into instead, LiftItemsOutOfList: its small items, such as the
// encoder's delay, FFmpeg uses to decode).
const char *const kMp4MetadataParents[] = {"udta", "meta", nullptr};
// Atoms walked into on the way to them ("meta" a full atom or a plain one).
const char *const kMp4Containers[] = {"moov", "trak", "udta", "meta", nullptr};
constexpr char kInertAtom[] = "free";

bool Among(const char *const *ids, const unsigned char *id) {
    for (; *ids; ++ids)
        if (memcmp(*ids, id, 4) == 0) return true;
    return false;
}

// The items of the INFO list whose items lie in [from, to), counted up to
// past kMaxComments.
uint32_t InfoItems(ByteSource &src, uint64_t from, uint64_t to) {
    ForwardReader r(src, from);
    uint32_t count = 0;
    for (; count <= kMaxComments && r.At() + 8 <= to; ++count) {
        unsigned char h[8];
        if (!r.Read(h, 8)) break;
        r.Skip((uint64_t(LittleEndian32(h + 4)) + 1) & ~uint64_t(1));
    }
    return count;
}

void ChunkRegionPatches(ByteSource &src, uint64_t bound, std::vector<BytePatch> *patches) {
    unsigned char h[12];
    if (!ReadAt(src, 0, h, 12)) return;
    for (const ChunkForm &form : kChunkForms) {
        if (!Among(form.magics, h) || !Among(form.types, h + 8)) continue;
        // Each INFO item is a key of its own to FFmpeg, which looks through
        // the keys before it adds one: past kMaxComments of them in all, a
        // list is shown as a chunk it skips.
        uint32_t infoItems = 0;
        WalkChunks(src, form.bigEndian, false, [&](const unsigned char *c, uint64_t at, uint32_t length, ForwardReader &r) {
            char type[4];
            if (length > bound && Among(form.metadata, c)) {
                patches->push_back({at - 8, kInertChunk});
            } else if (!form.bigEndian && memcmp(c, "LIST", 4) == 0 && length >= 4 && r.Read(type, 4) &&
                       memcmp(type, "INFO", 4) == 0) {
                const uint32_t items = InfoItems(src, at + 4, at + length);
                if (infoItems + items > kMaxComments) patches->push_back({at - 8, kInertChunk});
                else infoItems += items;
            }
            return true;
        });
        return;
    }
}

bool Named(const char *const *types, const std::string &type) {
    return type.size() == 4 && Among(types, reinterpret_cast<const unsigned char *>(type.data()));
}

// An MP4 atom's header, of headerBytes (16: with a 64-bit size), for an atom
// of size bytes in all.
std::string Mp4Header(const char *type, uint64_t size, uint64_t headerBytes) {
    if (headerBytes < 16) return BigEndian32(static_cast<uint32_t>(size)) + type;
    return BigEndian32(1) + type + BigEndian32(static_cast<uint32_t>(size >> 32)) +
           BigEndian32(static_cast<uint32_t>(size));
}
uint64_t Mp4HeaderBytes(uint64_t size) { return size > 0xffffffffull ? 16 : 8; }

// The items of an item list beyond the bounds (beyond bound, beyond those of
// Mp4ItemsOutOfBounds, past the first kMaxComments) lifted out of the list:
// the list ends before each run of them, the run reads as a "free" atom
// beside the list, and a list of the items after the run starts in its last
// bytes. Renamed where they stood they would still be children of the list,
// and the framework's MP4 demuxer copies every child of the list it has no
// use for, a "free" one too, whole into a tag of its own; a child of "meta"
// it skips. Offsets and sizes of everything else stay the file's.
void LiftItemsOutOfList(ByteSource &src, const Mp4Atom &ilst, uint64_t bound, std::vector<BytePatch> *patches) {
    uint64_t rest = 0;
    const std::vector<Mp4Atom> items = Mp4Items(src, ilst, &rest);
    const std::vector<bool> outOfBounds = Mp4ItemsOutOfBounds(items);
    struct Piece {
        uint64_t at, end;
        bool lifted;
    };
    std::vector<Piece> pieces;
    for (size_t i = 0; i < items.size(); ++i)
        pieces.push_back({items[i].at, items[i].end, outOfBounds[i] || items[i].end - items[i].at > bound});
    if (rest != 0) pieces.push_back({rest, ilst.end, true});
    uint64_t listAt = ilst.at, listHeader = ilst.body - ilst.at;  // the list the items now stand in
    for (size_t i = 0; i < pieces.size();) {
        if (!pieces[i].lifted) {
            ++i;
            continue;
        }
        const size_t first = i;
        while (i < pieces.size() && pieces[i].lifted) ++i;
        const bool last = i == pieces.size();
        const uint64_t runAt = pieces[first].at, runEnd = last ? ilst.end : pieces[i].at;
        const uint64_t nextHeader = last ? 0 : Mp4HeaderBytes(ilst.end - runEnd + 16);
        const uint64_t freeBytes = runEnd - runAt - nextHeader;
        if (runEnd - runAt < nextHeader + 16 || (listHeader < 16 && runAt - listAt > 0xffffffffull)) {
            // Too short for the headers (a few small items), or a list whose
            // header has no room for its size: renamed where they stand.
            for (size_t k = first; k < i; ++k) patches->push_back({pieces[k].at + 4, kInertAtom});
            continue;
        }
        // Later patches of the same bytes win: a list's header is written
        // again when another run ends it.
        patches->push_back({listAt, Mp4Header("ilst", runAt - listAt, listHeader)});
        patches->push_back({runAt, Mp4Header(kInertAtom, freeBytes, Mp4HeaderBytes(freeBytes))});
        if (last) return;
        listAt = runEnd - nextHeader;
        listHeader = nextHeader;
        patches->push_back({listAt, Mp4Header("ilst", ilst.end - listAt, listHeader)});
    }
}

void Mp4RegionPatches(ByteSource &src, const Mp4Atom &parent, uint64_t bound, int depth,
                      std::vector<BytePatch> *patches) {
    uint64_t from = parent.body;
    unsigned char vf[4];
    if (parent.type == "meta" && ReadAt(src, from, vf, 4) && LittleEndian32(vf) == 0) from += 4;
    for (const Mp4Atom &a : Mp4Children(src, from, parent.end)) {
        if (depth < 6 && a.type == "ilst") {
            LiftItemsOutOfList(src, a, bound, patches);
        } else if (depth < 6 && Named(kMp4Containers, a.type)) {
            Mp4RegionPatches(src, a, bound, depth + 1, patches);
        } else if (Named(kMp4MetadataParents, parent.type) && a.end - a.at > bound) {
            patches->push_back({a.at + 4, kInertAtom});
        }
    }
}

void Mp4RegionPatches(ByteSource &src, uint64_t bound, std::vector<BytePatch> *patches) {
    const std::vector<Mp4Atom> top = Mp4Children(src, 0, uint64_t(src.Size()));
    if (top.empty() || top.front().type != "ftyp") return;
    for (const Mp4Atom &moov : top)
        if (moov.type == "moov") Mp4RegionPatches(src, moov, bound, 0, patches);
}

// A source read through its patches.
class PatchedSource : public ByteSource {
public:
    PatchedSource(std::unique_ptr<ByteSource> inner, std::vector<BytePatch> patches)
        : inner_(std::move(inner)), patches_(std::move(patches)) {}
    long Read(void *buffer, size_t size) override {
        const int64_t at = inner_->Tell();
        const long got = inner_->Read(buffer, size);
        if (got <= 0) return got;
        const uint64_t from = static_cast<uint64_t>(at), to = from + static_cast<uint64_t>(got);
        for (const BytePatch &p : patches_) {
            if (p.bytes.empty()) continue;
            const uint64_t pFrom = p.offset, pTo = p.offset + std::max<uint64_t>(p.length, p.bytes.size());
            if (pTo <= from || pFrom >= to) continue;
            // The patch's bytes, repeated where it is longer than they are.
            for (uint64_t lo = std::max(from, pFrom), hi = std::min(to, pTo); lo < hi;) {
                const size_t in = static_cast<size_t>((lo - pFrom) % p.bytes.size());
                const size_t n = static_cast<size_t>(std::min<uint64_t>(hi - lo, p.bytes.size() - in));
                memcpy(static_cast<char *>(buffer) + (lo - from), p.bytes.data() + in, n);
                lo += n;
            }
        }
        return got;
    }
    bool Seek(int64_t position) override { return inner_->Seek(position); }
    int64_t Tell() override { return inner_->Tell(); }
    int64_t Size() override { return inner_->Size(); }
    bool Seekable() override { return inner_->Seekable(); }
    void ReachedPosition(int64_t position) override { inner_->ReachedPosition(position); }

private:
    std::unique_ptr<ByteSource> inner_;
    std::vector<BytePatch> patches_;
};

}  // namespace

namespace {

std::vector<BytePatch> PatchesWithin(ByteSource &src, uint64_t ffmpegBound, bool *oversized) {
    std::vector<BytePatch> patches;
    bool tooBig = false;
    uint64_t flac = 0;
    if (FlacStart(src, &flac)) FlacPatches(src, flac, &patches);
    else Mp4Patches(src, &patches);
    if (patches.empty()) OggPatches(src, ffmpegBound, &patches, &tooBig);
    ApePatches(src, &patches);
    if (oversized) *oversized = tooBig;
    return patches;
}

}  // namespace

std::vector<BytePatch> MetadataPatches(ByteSource &src, bool *oversized) { return PatchesWithin(src, 0, oversized); }

std::vector<BytePatch> Id3v2TagPatches(ByteSource &src) {
    std::vector<BytePatch> patches;
    Id3v2Patches(src, 0, &patches);
    ChunkId3v2Patches(src, &patches);
    return patches;
}

std::unique_ptr<ByteSource> WithPatches(std::unique_ptr<ByteSource> src, std::vector<BytePatch> patches) {
    if (patches.empty()) return src;
    return std::make_unique<PatchedSource>(std::move(src), std::move(patches));
}

std::unique_ptr<ByteSource> WithBoundedMetadata(std::unique_ptr<ByteSource> src, uint64_t regionBound) {
    if (!src || !src->Seekable() || src->Size() < 0) return src;
    const int64_t start = src->Tell();
    std::vector<BytePatch> patches = PatchesWithin(*src, regionBound, nullptr);
    std::vector<BytePatch> id3 = Id3v2TagPatches(*src);
    patches.insert(patches.end(), std::make_move_iterator(id3.begin()), std::make_move_iterator(id3.end()));
    // For FFmpeg alone: a tag reader may not skip what it did not read.
    AsfPatches(*src, &patches);
    // Last, so that a region shown as skipped stays so whatever was patched
    // inside it.
    ChunkRegionPatches(*src, regionBound, &patches);
    Mp4RegionPatches(*src, regionBound, &patches);
    src->Seek(start);
    return WithPatches(std::move(src), std::move(patches));
}

namespace {

// The item at bytes (read whole) with at most its first value kept, and
// *extra more: a tag reader keeps a record per value ("data" atom), and one
// item may hold a million of them. A freeform item keeps its mean and name.
void BoundItemValues(std::string *bytes, uint64_t headerBytes, uint32_t *extra) {
    const bool freeform = bytes->size() >= 8 && bytes->compare(4, 4, "----") == 0;
    const uint32_t free = freeform ? 3 : 1;
    uint64_t at = headerBytes;
    uint32_t kept = 0;
    while (at + 8 <= bytes->size() && (kept < free || *extra > 0)) {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes->data() + at);
        const uint64_t size = (uint64_t(p[0]) << 24) | (uint64_t(p[1]) << 16) | (uint64_t(p[2]) << 8) | p[3];
        if (size < 8 || size > bytes->size() - at) return;  // the reader stops there itself
        if (kept >= free) --*extra;
        ++kept;
        at += size;
    }
    if (at >= bytes->size()) return;
    bytes->resize(at);
    if (headerBytes == 16) {
        for (int i = 0; i < 8; ++i) (*bytes)[8 + i] = static_cast<char>((at >> (8 * (7 - i))) & 0xff);
    } else {
        bytes->replace(0, 4, BigEndian32(static_cast<uint32_t>(at)));
    }
}

}  // namespace

bool CompactMp4Tags(ByteSource &src, std::string *out) {
    const std::vector<Mp4Atom> top = Mp4Children(src, 0, uint64_t(std::max<int64_t>(src.Size(), 0)));
    if (top.empty() || top.front().type != "ftyp" || top.front().end - top.front().at > 4096) return false;
    const auto atom = [](const char *type, const std::string &body) {
        const uint64_t size = 8 + body.size();
        std::string a{static_cast<char>((size >> 24) & 0xff), static_cast<char>((size >> 16) & 0xff),
                      static_cast<char>((size >> 8) & 0xff), static_cast<char>(size & 0xff)};
        return a + type + body;
    };
    const auto whole = [&](const Mp4Atom &a, std::string *bytes) {
        bytes->assign(a.end - a.at, '\0');
        return ReadAt(src, a.at, bytes->data(), bytes->size());
    };
    std::string ftyp;
    if (!whole(top.front(), &ftyp)) return false;
    Mp4Atom ilst;
    std::vector<Mp4Atom> path;
    // No item list: no tags, and no reason to show the reader the rest.
    if (!Mp4ItemList(src, &ilst, &path)) {
        *out = ftyp + atom("moov", "");
        return true;
    }
    uint64_t rest = 0;
    const std::vector<Mp4Atom> items = Mp4Items(src, ilst, &rest);
    const std::vector<bool> outOfBounds = Mp4ItemsOutOfBounds(items);
    std::string list;
    uint32_t extraValues = kMaxComments;
    for (size_t i = 0; i < items.size(); ++i) {
        std::string bytes;
        if (outOfBounds[i] || !whole(items[i], &bytes)) continue;
        BoundItemValues(&bytes, items[i].body - items[i].at, &extraValues);
        list += bytes;
    }
    // meta: its version and flags, its handler, the list.
    const Mp4Atom &meta = path[2];
    std::string metaBody;
    if (meta.body > meta.at + 8) metaBody.assign(4, '\0');
    for (const Mp4Atom &a : Mp4Children(src, meta.body, meta.end)) {
        std::string bytes;
        if (a.type == "hdlr" && a.end - a.at <= 4096 && whole(a, &bytes)) metaBody += bytes;
    }
    metaBody += atom("ilst", list);
    *out = ftyp + atom("moov", atom("udta", atom("meta", metaBody)));
    return true;
}

bool CompactAsfTags(ByteSource &src, std::string *out) {
    std::vector<AsfObject> objects;
    std::string head;
    if (!AsfHeaderObjects(src, &objects, &head)) return false;
    std::string body;
    uint32_t count = 0;
    for (const AsfObject &o : objects) {
        std::string bytes;
        if (IsAsfObject(o, kAsfExtendedContent)) {
            bytes = BoundedAsfExtendedContent(src, o);
        } else if (o.size <= kMaxCompactAsfObjectBytes && body.size() + o.size <= kMaxTagReadBytes) {
            bytes.assign(o.size, '\0');
            if (!ReadAt(src, o.at, bytes.data(), bytes.size())) bytes.clear();
        }
        if (bytes.empty()) continue;
        body += bytes;
        ++count;
    }
    const uint64_t size = head.size() + body.size();
    for (int i = 0; i < 8; ++i) head[16 + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i) head[24 + i] = static_cast<char>((count >> (8 * i)) & 0xff);
    *out = head + body;
    return true;
}

namespace {

// An INFO item's text beyond this is cut: more than is ever handed out.
constexpr uint32_t kMaxInfoTextBytes = 4 * kMaxTagTextBytes;

// The body of a LIST chunk of INFO items ([from, to) of src) within the
// bounds: at most kMaxComments items, each text cut to kMaxInfoTextBytes,
// walked as a tag reader walks them (an item that passes the end ends them).
std::string BoundedInfoList(ByteSource &src, uint64_t from, uint64_t to) {
    ForwardReader r(src, from + 4);
    std::string out = "INFO";
    uint32_t kept = 0;
    for (uint64_t walked = 0; kept < kMaxComments && walked < kMaxChunksWalked && r.At() + 8 <= to; ++walked) {
        unsigned char h[8];
        if (!r.Read(h, 8)) break;
        const uint32_t size = LittleEndian32(h + 4);
        if (size > to - r.At()) break;
        const uint64_t next = r.At() + ((uint64_t(size) + 1) & ~uint64_t(1));
        if (ValidChunkName(h)) {
            std::string text(std::min(size, kMaxInfoTextBytes), '\0');
            if (!r.Read(text.data(), text.size())) break;
            out += std::string(reinterpret_cast<char *>(h), 4) + LittleEndianBytes(uint32_t(text.size())) + text;
            if (text.size() & 1) out += '\0';
            ++kept;
        }
        r.MoveTo(next);
    }
    return out;
}

}  // namespace

namespace {

// A file made of pieces: bytes of its own, or a range of another source
// (read when the reader gets there, never held).
class PiecedSource : public PositionedSource {
public:
    struct Piece {
        std::string bytes;        // its own bytes, or
        uint64_t from = 0, length = 0;  // where they lie in the inner source
        uint64_t Size() const { return bytes.empty() ? length : bytes.size(); }
    };
    PiecedSource(std::unique_ptr<ByteSource> inner, std::vector<Piece> pieces)
        : inner_(std::move(inner)), pieces_(std::move(pieces)) {
        for (const Piece &p : pieces_) size_ += p.Size();
    }
    long Read(void *buffer, size_t size) override {
        uint64_t start = 0;
        for (const Piece &p : pieces_) {
            if (at_ < start + p.Size()) {
                const uint64_t in = at_ - start;
                const size_t n = static_cast<size_t>(std::min<uint64_t>(size, p.Size() - in));
                if (!p.bytes.empty()) memcpy(buffer, p.bytes.data() + in, n);
                else if (!ReadAt(*inner_, p.from + in, buffer, n)) return -1;
                at_ += n;
                return static_cast<long>(n);
            }
            start += p.Size();
        }
        return 0;
    }

private:
    std::unique_ptr<ByteSource> inner_;
    std::vector<Piece> pieces_;
};

}  // namespace

std::unique_ptr<ByteSource> CompactRiffView(std::unique_ptr<ByteSource> &src) {
    unsigned char h[12];
    if (!src || !ReadAt(*src, 0, h, sizeof h)) return nullptr;
    const bool riff = memcmp(h, "RIFF", 4) == 0 && memcmp(h + 8, "WAVE", 4) == 0;
    const bool form = memcmp(h, "FORM", 4) == 0 && (memcmp(h + 8, "AIFF", 4) == 0 || memcmp(h + 8, "AIFC", 4) == 0);
    if (!riff && !form) return nullptr;
    const auto size32 = [&](uint64_t v) { return riff ? LittleEndianBytes(uint32_t(v)) : BigEndian32(uint32_t(v)); };
    std::vector<PiecedSource::Piece> pieces;
    const auto own = [&](const unsigned char *name, std::string bytes) {
        const size_t n = bytes.size();
        pieces.push_back({std::string(reinterpret_cast<const char *>(name), 4) + size32(n) + bytes +
                          ((n & 1) ? std::string(1, '\0') : std::string())});
    };
    ByteSource &file = *src;
    bool format = false, id3 = false, info = false;
    std::vector<BytePatch> patches;
    WalkChunks(file, form, true, [&](const unsigned char *c, uint64_t at, uint32_t length, ForwardReader &r) {
        if (!format && memcmp(c, riff ? "fmt " : "COMM", 4) == 0 && length <= 4096) {
            std::string bytes(length, '\0');
            if (r.Read(bytes.data(), bytes.size())) own(c, std::move(bytes));
            format = true;
        } else if (!id3 && (memcmp(c, "ID3 ", 4) == 0 || memcmp(c, "id3 ", 4) == 0)) {
            // The tag as it lies in the file, read through the bounds of its
            // frames, at most the bytes a tag read takes in.
            const uint64_t n = std::min<uint64_t>(length, kMaxTagReadBytes);
            Id3v2Patches(file, at, &patches);
            pieces.push_back({std::string(reinterpret_cast<const char *>(c), 4) + size32(n)});
            if (n > 0) pieces.push_back({std::string(), at, n});
            if (n & 1) pieces.push_back({std::string(1, '\0')});
            id3 = true;
        } else if (riff && !info && memcmp(c, "LIST", 4) == 0 && length >= 4) {
            char type[4];
            if (r.Read(type, 4) && memcmp(type, "INFO", 4) == 0) {
                own(c, BoundedInfoList(file, at, at + length));
                info = true;
            }
        }
        return true;
    });
    uint64_t total = 0;
    for (const PiecedSource::Piece &p : pieces) total += p.Size();
    pieces.insert(pieces.begin(), {std::string(reinterpret_cast<char *>(h), 4) + size32(4 + total) +
                                   std::string(reinterpret_cast<char *>(h + 8), 4)});
    return std::make_unique<PiecedSource>(WithPatches(std::move(src), std::move(patches)), std::move(pieces));
}

std::string CutTagText(std::string text) {
    if (text.size() <= kMaxTagTextBytes) return text;
    size_t end = kMaxTagTextBytes;
    // Back to the first byte of the sequence the cut falls in.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace bass
