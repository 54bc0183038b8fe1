#pragma once
// The media library in memory and its file.
//
// The library is a flat list of songs in insertion order; it exists only
// while the library window is shown (read at its show, written back at its
// hide). Sorting the window's grid never reorders the list, so the file
// always keeps insertion order. An entry is known by its path and its disc id
// together, both compared without regard to ASCII letter case: the same track
// file name on two discs makes two entries. A table of the entries by the
// hash of those keys makes the duplicate check cheap, so reading a
// 100,000-entry file stays fast, and keeps no key a second time.
#include <QByteArray>
#include <QSet>
#include <QSharedData>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "plugins/PlaylistEntry.h"

// Upper-cases a-z only, leaving every other character as it is.
QString AsciiUpperCase(const QString &Text);

// One entry as the list keeps it. A library holds hundreds of thousands, so
// an entry is kept compact (some 90 bytes besides its texts, against 200 as a
// record): the artist, album, genre, year and disc id sit in a part shared by
// the entries of an album that follow one another, and the title and path,
// each entry's own, as UTF-8 (half the bytes of UTF-16 for most texts). Never
// changed once made: a copy (a snapshot) shares its parts.
class TLibraryEntry {
public:
  // Made from a record whose texts are within MaxLibraryItemTextBytes.
  explicit TLibraryEntry(const TLibraryForSongsItem &Item)
      : TLibraryEntry(Item, Item.FullPathAndFilename.toUtf8(), nullptr) {}

  // The entry as a record, its texts decoded.
  TLibraryForSongsItem Record() const;
  const QString &ArtistName() const { return Album_->ArtistName; }
  const QString &AlbumName() const { return Album_->AlbumName; }
  QString TitleName() const { return Decoded(Title_); }
  const QString &TitleAlbumGenre() const { return Album_->TitleAlbumGenre; }
  const QString &TitleAlbumYear() const { return Album_->TitleAlbumYear; }
  int32_t TitleCDIndex() const { return TitleCDIndex_; }
  int32_t FilePlaybackLength() const { return FilePlaybackLength_; }
  int64_t FileSize() const { return FileSize_; }
  int32_t FileDate() const { return FileDate_; }
  uint8_t TitleRating() const { return TitleRating_; }
  const QString &CDDB_ID() const { return Album_->CDDB_ID; }
  QString FullPathAndFilename() const { return Decoded(Path_); }
  // The path as kept, for the duplicate check.
  const QByteArray &PathUtf8() const { return Path_; }

  friend bool operator==(const TLibraryEntry &A, const TLibraryEntry &B) { return A.Record() == B.Record(); }

private:
  friend class TLibraryItems;
  struct TAlbumPart : QSharedData {
    QString ArtistName, AlbumName, TitleAlbumGenre, TitleAlbumYear, CDDB_ID;
  };
  static QString Decoded(const QByteArray &Utf8);
  // Shares Previous (the entry before it) when the album texts are the same,
  // else each text that is.
  TLibraryEntry(const TLibraryForSongsItem &Item, const QByteArray &PathUtf8, const TLibraryEntry *Previous);

  QExplicitlySharedDataPointer<TAlbumPart> Album_;
  QByteArray Title_, Path_;  // UTF-8
  int64_t FileSize_ = 0;
  int32_t TitleCDIndex_ = 0, SectionStart_ = 0, SectionEnd_ = 0, FilePlaybackLength_ = 0, FileDate_ = 0;
  uint8_t TitleRating_ = 0;
};

class TLibraryItems {
public:
  using TEntries = std::vector<TLibraryEntry>;
  int Count() const { return int(Items_->size()); }
  bool IsEmpty() const { return Items_->empty(); }
  // The entry at Index as a record (its texts decoded: a copy).
  TLibraryForSongsItem Item(int Index) const { return Entry(Index).Record(); }
  const TLibraryEntry &Entry(int Index) const { return (*Items_)[size_t(Index)]; }
  const TEntries &Entries() const { return *Items_; }
  // The entries as they stand now, for a reader on another thread (the file
  // writer): they never change; the list's next change, while a snapshot is
  // held, works on a copy of its own. Taking one costs nothing.
  std::shared_ptr<const TEntries> Snapshot() const { return Items_; }
  // Lets go of a snapshot on a thread other than the list's: the list's next
  // change may then work on those entries in place.
  static void ReleaseSnapshot(std::shared_ptr<const TEntries> &Snapshot);

  // True when an entry has this path and disc id (ASCII case-insensitive).
  bool Exists(const QString &FullPath, const QString &CddbId) const;
  // Appends the entry unless it already exists; false when it did.
  bool Add(TLibraryForSongsItem Item);
  // Removes the entry at Index; false (nothing changed) when out of range.
  bool Delete(int Index);
  // Removes every entry whose place in Marked is true, in one pass; the
  // others keep their order. Returns how many went.
  int DeleteMarked(const std::vector<bool> &Marked);
  void Clear();
  // Room for this many entries without growing.
  void Reserve(int EntryCount);

private:
  // The hash of an entry's key, its path (UTF-8) and disc id with A-Z folded.
  static uint64_t KeyHash(QByteArrayView PathUtf8, const QString &CddbId);
  // The index of the entry with this key, or -1.
  int Find(QByteArrayView PathUtf8, const QString &CddbId) const;
  // Puts the entry at Index into the slot its key's hash leads to.
  void Place(int32_t Index);
  // Slots for EntryCount entries, filled anew from the list.
  void Rebuild(size_t EntryCount);

  // The entries to change: a copy of their own first while a snapshot is held.
  TEntries &Writable();

  std::shared_ptr<TEntries> Items_ = std::make_shared<TEntries>();
  // The entries' indices by the hash of their keys (open addressing, -1
  // free, at most half taken), each key compared against its entry: no key
  // is kept as a second string.
  std::vector<int32_t> Slots_;
};

// The program's path with ".sdb" for its extension.
QString LibraryFileName();

// The file bytes of the whole list, in list order.
QByteArray LibraryFileBytes(const TLibraryItems &List);
QByteArray LibraryFileBytes(const std::vector<TLibraryForSongsItem> &Items);
// Adds the entries of Bytes to List (duplicates dropped, the first one
// kept). Stops at the first damaged entry, keeping those before it; false
// when it stopped there.
bool ReadLibraryBytes(const QByteArray &Bytes, TLibraryItems &List);

// What loading found.
struct TLibraryLoadResult {
  bool FileRead = false;  // the file existed and was read whole
  bool Damaged = false;   // reading stopped at a damaged entry
  QString BackupName;     // where the damaged file was copied (empty when not)
  bool Cancelled = false; // a road out ended the read: List as it was, nothing kept, written or told
  bool AsInFile = false;  // the whole file is in List, every entry of it: written back, it would read the same
};
// Empties List and fills it from FileName. A missing file is a first start
// (an empty list, no message) unless FileExpected (the file was written
// before and has vanished: told through ShowStartUpMessage); that, an
// unreadable file (or not a regular one) and a damaged one show
// "Loading CDDatabase Failed..."; the entries read before
// the damage stay, and a damaged file is first copied to its backup name so
// that writing the list back loses nothing. The message of a damaged file
// names its backup; when no backup could be made it says so, and
// the library is not written over that file for the rest of the run.
//
// The file's size is someone else's to decide: it is read a part at a time
// (never whole in memory), each entry straight into the list, on a thread of
// ours ("vm5-library", core/WorkerWait) while the main thread waits in a
// local event loop that paints and answers the window manager. The caller
// leaves List alone meanwhile. A road out (a close, SIGTERM, a lost display)
// ends the wait at once: Cancelled, List as it was, no backup made, nothing
// noted or told.
TLibraryLoadResult LoadLibraryFromFile(TLibraryItems &List, const QString &FileName, bool FileExpected = false);
// Writes the whole list through a temporary file and a rename, a part at a
// time; a failure shows "Saving CDDatabase Failed..." once and leaves the
// old file whole.
bool SaveLibraryToFile(const TLibraryItems &List, const QString &FileName);
// The same without a message, for any thread; false when it failed.
bool WriteLibraryFile(const TLibraryItems::TEntries &Entries, const QString &FileName);
