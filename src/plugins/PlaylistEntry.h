#pragma once
// One playlist entry and the playlist record stream.
//
// The stream is headerless and countless: records back to back, read until
// the end. Every number is little-endian; a string is its byte length as
// signed 32-bit followed by that many bytes of UTF-8 (no terminator). One
// record is the six strings, then 4 x int32, int64 file size, int32 file date,
// 14 x int32 slider values and one flag byte: 24 + string bytes + 85 bytes.
// The playlist file ("velmap5.vpl") is such a stream on disk, and playlist
// and archive input plug-ins hand their results over in the same layout.
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QCryptographicHash;

constexpr int PlaylistItemSliderCount = 14;
constexpr int32_t PlaylistItemSliderDefault = 50;
// Bytes of a record besides its string bytes: 6 lengths + 85 fixed bytes.
constexpr int PlaylistItemFixedBytes = 6 * 4 + 85;
// The most entries a playlist holds (some 150 MB of memory). Playlist
// readers stop one entry past it, so an adding can tell a list that did not
// fit; what does not fit is not added, and the user is told.
constexpr int MaxPlaylistEntries = 250000;

struct TPlayListBoxItem {
  QString PlaylistItemFileName;  // path, URL, CD track or archive member
  QString PlaylistItemArtist;
  QString PlaylistItemTitle;
  QString PlaylistItemAlbum;
  QString PlaylistItemGenre;
  QString PlaylistItemYear;
  int32_t PlaylistItemTrack = 0;
  int32_t PlaylistItemSectionStart = 0;    // seconds
  int32_t PlaylistItemSectionEnd = 0;      // seconds, 0 = end of the file
  int32_t PlaylistItemPlaybackLength = 0;  // seconds; negative = unknown
  int64_t PlaylistItemFileSize = 0;        // bytes, -1 = not found
  int32_t PlaylistItemFileDate = 0;        // packed DOS date/time, -1 = not found
  // pitch, tempo, sample rate, preamp, bands 1 to 10
  std::array<int32_t, PlaylistItemSliderCount> PlaylistItemSliderValues{
      50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
  uint8_t PlaylistItemTagsRead = 0;

  bool operator==(const TPlayListBoxItem &) const = default;
};

// A new entry for a file: every other string empty, numbers 0, sliders 50.
TPlayListBoxItem NewPlayListBoxItem(const QString &FileName);

// An in-memory stream of records with a read/write position.
struct TPlaylistStream {
  QByteArray Data;
  int64_t Position = 0;
  int64_t Size() const { return Data.size(); }
};

bool CreatePlaylistStream(std::unique_ptr<TPlaylistStream> &Stream);
// Loads the whole file; the position is 0 afterwards. False when the file is
// missing or unreadable (the stream is then empty).
bool LoadPlaylistStreamFromFile(TPlaylistStream &Stream, const QString &FileName);
// Writes the whole stream through a temporary file and a rename, so the old
// file stays whole when writing fails.
bool SavePlaylistStreamToFile(const TPlaylistStream &Stream, const QString &FileName);
bool FreePlaylistStream(std::unique_ptr<TPlaylistStream> &Stream);

// Reads the record at the position. On success the record is replaced and the
// position moves past it. A damaged record (negative or oversized string
// length, cut short) leaves the record untouched, moves the position to the
// end so that reading stops there, and returns false.
bool ReadPlayListBoxItem(TPlaylistStream &Stream, TPlayListBoxItem &Record);
// Writes the record at the position (extending the stream as needed).
void WritePlayListBoxItem(TPlaylistStream &Stream, const TPlayListBoxItem &Record);

// Text as stored by the player: UTF-8, or Windows-1252 for bytes that are not
// valid UTF-8 (files written by older 8-bit versions).
QString DecodeUtf8OrWindows1252(QByteArrayView Bytes);

// Reads the records of a playlist file a part (PartBytes) at a time, so a
// long file is never in memory whole: the buffer holds one part and the
// record being read. Hash, when given, takes in every byte read (ReadRest
// reads the bytes after the last record wanted). A text equal to the same
// field of the record before shares that one's block.
class TPlaylistFileReader {
public:
  static constexpr qint64 PartBytes = 1 << 20;
  explicit TPlaylistFileReader(const QString &FileName, QCryptographicHash *Hash = nullptr);
  // False when the file is missing, not a regular file or unreadable.
  bool IsOpen() const { return Opened; }
  enum class TStep { Record, End, Damaged };
  // The next record into Record; Damaged (Record untouched, nothing more is
  // read) for a damaged record, one cut short or a read that failed.
  TStep Next(TPlayListBoxItem &Record);
  // Reads the rest of the file into Hash; false when a read failed, or
  // when Cancel (looked at before each part) was set.
  bool ReadRest(const std::atomic<bool> *Cancel = nullptr);
  // A read failed (the file is then taken as damaged where it failed).
  bool ReadFailed() const { return IoFailed; }
  // Bytes of the records read so far.
  int64_t RecordBytesRead() const { return RecordBytes; }

private:
  bool ReadMore(qint64 Wanted);
  void ShareRepeatedTexts(TPlayListBoxItem &Record);
  TPlayListBoxItem Previous;
  int64_t RecordBytes = 0;
  QFile File;
  QCryptographicHash *Hash;
  QByteArray Buffer;
  int64_t At = 0;
  bool Opened = false;
  bool IoFailed = false;
};

// Decodes a run of records; stops at the first damaged one, keeping those
// before it, and once Records holds one more than MaxPlaylistEntries (the
// rest could not be added). Returns false when it stopped at damage.
bool ReadPlayListBoxItems(const QByteArray &Bytes, QList<TPlayListBoxItem> &Records);
// The same, each record handed to Take as it is decoded, until Take gives
// false, so a caller keeps them in a form of its own without a list of the
// records first.
bool ForEachPlayListBoxItem(const QByteArray &Bytes, const std::function<bool(TPlayListBoxItem &Record)> &Take);
// Bytes of the whole record at Position, found from its lengths without
// decoding it; 0 when it is damaged or runs past the end.
qsizetype PlayListBoxItemBytes(QByteArrayView Bytes, qsizetype Position);

// ---- Media library entries ----------------------------------------------------
//
// The library file ("velmap5.sdb") is headerless too: entries back to back,
// little-endian, no count, no padding. One entry is the five strings artist,
// album, title, genre, year; then int32 track, section start, section end,
// playback length; int64 file size; int32 file date; uint8 rating; then the
// strings disc id and full path. Strings as in the playlist stream.

struct TLibraryForSongsItem {
  QString ArtistName;
  QString AlbumName;
  QString TitleName;
  QString TitleAlbumGenre;
  QString TitleAlbumYear;       // as text
  int32_t TitleCDIndex = 0;     // track number
  int32_t SectionStart = 0;     // seconds, carried but unused by the library
  int32_t SectionEnd = 0;       // seconds, carried but unused by the library
  int32_t FilePlaybackLength = 0;  // seconds
  int64_t FileSize = 0;            // bytes
  int32_t FileDate = 0;            // packed DOS date/time; <= 0 unknown
  uint8_t TitleRating = 0;
  QString CDDB_ID;                 // eight hex digits for a CD track, else empty
  QString FullPathAndFilename;     // file, or "Track01.cda" style name of a CD track

  bool operator==(const TLibraryForSongsItem &) const = default;
};

// Bytes of an entry besides its string bytes: 7 lengths + 29 fixed bytes.
constexpr int LibraryItemFixedBytes = 7 * 4 + 29;
// The longest text of an entry, in bytes. Nothing the player stores comes
// near it (a tag's text is cut at 1 KB, a path at the system's 4 KB; the
// library cuts what comes in longer), so a longer one is damage: however its
// lengths read, a damaged file costs at most an entry of this size to find out.
constexpr int32_t MaxLibraryItemTextBytes = 1 << 20;

// Appends one entry in the file layout.
void AppendLibraryForSongsItem(QByteArray &Out, const TLibraryForSongsItem &Item);
// Reads the entry at Position. On success Item is replaced and Position moves
// past it. A damaged entry (negative length, a text over
// MaxLibraryItemTextBytes, a length or field running past the end) leaves
// both untouched and returns false. Needed (when given) then tells how far
// Bytes would have had to reach for the entry to be whole, or 0 when no more
// bytes could mend it: a reader of a file in parts reads on that far.
bool ReadLibraryForSongsItem(const QByteArray &Bytes, int64_t &Position, TLibraryForSongsItem &Item,
                             int64_t *Needed = nullptr);
