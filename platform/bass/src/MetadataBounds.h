#pragma once
// Bounds on what a file's metadata costs its readers (FFmpeg when a stream is
// opened, TagLib when tags are read), whatever the file says: both read the
// file through a view in which a few header bytes are changed, so that
// - a FLAC picture beyond kMaxPictureBytes, or beyond the first
//   kMaxPictures, reads as padding (skipped, never parsed);
// - a FLAC file's first Vorbis comment block holds at most kMaxComments
//   comments, each cut to kMaxTagTextBytes (a picture kept as a comment and
//   longer than that left out); later comment blocks read as padding;
// - an MP4 cover (moov/udta/meta/ilst/covr) beyond kMaxPictureBytes, or
//   beyond the first kMaxPictures, reads as a "free" atom (skipped);
// - the comment packet of an Ogg Vorbis, Opus, Speex, Theora or FLAC stream
//   counts at most kMaxComments comments, and none when the packet is over
//   16 MiB (pictures kept as comments);
// - an MP4 item list holds at most kMaxComments items (the rest reads as one
//   "free" atom), none beyond kMaxPictureBytes and at most kMaxTagReadBytes
//   of them; an APEv2 tag at most kMaxComments items; an ASF header's
//   extended content description, as FFmpeg sees it, kMaxComments;
// - the ID3v2 tags at the start of a file and in a WAV or
//   AIFF chunk keep at most kMaxComments frames and 16 MiB (the rest reads
//   as padding), each frame beyond kMaxPictureBytes and each picture past
//   the first kMaxPictures renamed to an id no reader knows (skipped).
// - FFmpeg alone: a metadata region beyond kMaxFfmpegMetadataBytes reads as
//   one its demuxer skips (below), and so do a WAV file's INFO lists past
//   kMaxComments items in all and its ID3v2 chunks past the 64th.
// FFmpeg appends a repeated key's values one to another, and looks through
// every key kept before it adds one: both cost time growing with the square
// of their number; a few thousand comments are
// more than any tagger writes. The view has the file's size and offsets, so
// everything else reads as it stands. Texts are cut where they leave the
// library (TAGS_Read, BASS_ChannelGetTags).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Source.h"

namespace bass {

constexpr uint32_t kMaxPictureBytes = 4u << 20;
constexpr uint32_t kMaxPictures = 8;
constexpr uint32_t kMaxComments = 1000;
// The longest tag text handed out (a title of many MB would be shaped
// whole by the window that shows it).
constexpr size_t kMaxTagTextBytes = 1024;
// The most bytes one tag read takes in from a file, whatever its container
// and whatever its headers say (a tag reader reads what a header claims
// whole): more than an ID3v2 tag read as it stands (8 MiB) and the tags at
// the end of the file; an Ogg comment is read its own way.
constexpr uint64_t kMaxTagReadBytes = 12u << 20;

// Bytes of the file replaced by as many others.
struct BytePatch {
    uint64_t offset = 0;
    std::string bytes;
    // Where longer than bytes: bytes repeated to this length.
    uint64_t length = 0;
};

// The patches the bounds above need, found by reading block and page headers
// from the start of src (a seekable source; its position is changed). Empty
// when the file is within the bounds or of another kind.
// *oversized tells an Ogg comment packet beyond its bound (its comments then
// read as none; a tag reader need not read it at all).
std::vector<BytePatch> MetadataPatches(ByteSource &src, bool *oversized = nullptr);

// The Vorbis comment (vendor length first) in the bytes [from, to) of src
// within the bounds: at most kMaxComments comments, each text cut to
// kMaxTagTextBytes (a picture kept as a comment, too long to cut, left out),
// read with small reads. Never longer than the original, so it may be
// written over its start: readers stop after the counted comments. *changed
// tells whether it differs from the original; false when it can't be parsed.
bool BoundedVorbisComment(ByteSource &src, uint64_t from, uint64_t to, std::string *out, bool *changed);

// The Vorbis comment of the first stream of an Ogg file (Vorbis, Opus,
// FLAC, Speex, Theora) within the bounds of BoundedVorbisComment, read with
// small reads through the pages that hold it, never gathered whole; false
// when src is no such file or the comment can't be parsed.
bool BoundedOggComment(ByteSource &src, std::string *out);

// The patches that bound the ID3v2 tags at the start of src and in its WAV
// or AIFF chunk (see above; MetadataPatches leaves them out, as a tag reader
// takes a big MP3 tag its own way).
std::vector<BytePatch> Id3v2TagPatches(ByteSource &src);

// An MP4 file's tags alone (its "ftyp" and moov/udta/meta/ilst), for a tag
// reader, which would read the covers beyond the bounds whole and keep a
// record for every atom of the file (tracks, atoms by the million): the
// items within the bounds above, each with its first value and all of them
// with at most kMaxComments values more. A file without an item list is
// shown as its "ftyp" and an empty "moov". False when src does not start
// with an "ftyp" atom.
bool CompactMp4Tags(ByteSource &src, std::string *out);

// An ASF file's header alone, for a tag reader, which would read each object
// whole: its small objects as they stand, its extended content description
// within the bounds (at most kMaxComments descriptors, none of more than
// 4 x kMaxTagTextBytes), its large objects (the header extension) left out;
// false when src is no ASF file.
bool CompactAsfTags(ByteSource &src, std::string *out);

// A WAV or AIFF file's tags alone, for a tag reader, which keeps a record
// for every chunk of the file (a million tiny ones cost it hundreds of MB):
// src seen as the file's header, its format chunk, its first ID3v2 chunk
// (read from src when the reader gets there, its frames within the bounds
// above, at most kMaxTagReadBytes of it) and, in a WAV file, its first INFO
// list (at most kMaxComments items, each text cut to a few
// kMaxTagTextBytes); the samples and every other chunk left out. nullptr,
// src untouched, when src is no such file.
std::unique_ptr<ByteSource> CompactRiffView(std::unique_ptr<ByteSource> &src);

// src seen with the patches applied (src itself when there are none).
std::unique_ptr<ByteSource> WithPatches(std::unique_ptr<ByteSource> src, std::vector<BytePatch> patches);

// The most bytes of one metadata region FFmpeg is shown: a WAV or AIFF
// metadata chunk (LIST, id3, bext, NAME, ANNO...), an MP4 item or child of
// a udta or meta atom, or an Ogg comment packet or Ogg FLAC metadata block
// (a picture) beyond it reads, in FFmpeg's view, as a region its demuxer
// skips unread (a chunk named "JUNK", a "free" atom, a packet whose middle
// pages are empty and whose comment count is none; an item of an MP4 item
// list is lifted out of the list beside it, as the media framework's demuxer
// copies every child of the list, a "free" one too). FFmpeg's demuxers
// gather such a region whole and copy it into their dictionaries several
// times; the player takes its tags from the tag reader, never from FFmpeg,
// which needs none of it to decode.
constexpr uint64_t kMaxFfmpegMetadataBytes = 1u << 20;

// src seen, by FFmpeg (and the media framework's demuxers, platform/mediagraph),
// with the patches it needs applied and the metadata
// regions beyond regionBound made inert; src itself when none are needed or
// it can't seek (a network stream).
std::unique_ptr<ByteSource> WithBoundedMetadata(std::unique_ptr<ByteSource> src,
                                                uint64_t regionBound = kMaxFfmpegMetadataBytes);

// text cut to at most kMaxTagTextBytes, never inside a UTF-8 sequence.
std::string CutTagText(std::string text);

}  // namespace bass
