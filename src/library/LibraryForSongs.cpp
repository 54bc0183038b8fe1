#include "library/LibraryForSongs.h"

#include "core/CommonRoutines.h"
#include "core/OwnFiles.h"
#include "core/ProgramPaths.h"
#include "core/QueuedCall.h"
#include "core/TestEventLog.h"
#include "core/UserPrompts.h"
#include "core/WorkerWait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <functional>
#include <atomic>
#include <mutex>

#include <sys/stat.h>

// The thread checker does not follow fences: it is told of the one below.
#if defined(__SANITIZE_THREAD__)
#define VELMORA_TELL_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_TELL_THREAD_CHECKER 1
#endif
#endif
#ifdef VELMORA_TELL_THREAD_CHECKER
#include <sanitizer/tsan_interface.h>
#endif

QString AsciiUpperCase(const QString &Text) {
  QString Upper = Text;
  for (QChar &c : Upper)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - ('a' - 'A'));
  return Upper;
}

namespace {
char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c; }

bool SameIgnoringAsciiCase(const QString &A, const QString &B) {
  if (A.size() != B.size()) return false;
  for (qsizetype i = 0; i < A.size(); ++i)
    if (AsciiUpper(A[i].unicode()) != AsciiUpper(B[i].unicode())) return false;
  return true;
}

// UTF-8 holds A-Z and a-z as themselves and every other character in bytes
// of 0x80 and above: folded byte by byte, two paths compare as their
// characters do.
bool SameIgnoringAsciiCase(QByteArrayView A, QByteArrayView B) {
  if (A.size() != B.size()) return false;
  for (qsizetype i = 0; i < A.size(); ++i)
    if (AsciiUpper(uchar(A[i])) != AsciiUpper(uchar(B[i]))) return false;
  return true;
}

// A text longer than the file allows is cut to it (at a character's start),
// so that every entry the list takes reads back from its file.
void CutToLibraryTextBound(QString &Text) {
  // At most three UTF-8 bytes a UTF-16 unit: most texts need no encoding.
  if (Text.size() <= MaxLibraryItemTextBytes / 3) return;
  const QByteArray Utf8 = Text.toUtf8();
  if (Utf8.size() <= MaxLibraryItemTextBytes) return;
  qsizetype End = MaxLibraryItemTextBytes;
  while (End > 0 && (uchar(Utf8[End]) & 0xC0) == 0x80) --End;
  Text = QString::fromUtf8(Utf8.constData(), End);
}

// An encoding leaves room for three bytes a character: a kept text is a
// copy of just its own bytes. The encoding's block goes back at once, to be
// taken by the next entry's, so the kept texts lie close together in the
// heap rather than among freed blocks.
QByteArray Tight(const QByteArray &Utf8) { return QByteArray(Utf8.constData(), Utf8.size()); }
}  // namespace

QString TLibraryEntry::Decoded(const QByteArray &Utf8) {
  // A leading U+FEFF is the text's own character, not a byte order mark.
  QStringDecoder Decoder(QStringDecoder::Utf8,
                         QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  return Decoder.decode(Utf8);
}

TLibraryEntry::TLibraryEntry(const TLibraryForSongsItem &Item, const QByteArray &PathUtf8, const TLibraryEntry *Previous)
    : Title_(Tight(Item.TitleName.toUtf8())),
      Path_(Tight(PathUtf8)),
      FileSize_(Item.FileSize),
      TitleCDIndex_(Item.TitleCDIndex),
      SectionStart_(Item.SectionStart),
      SectionEnd_(Item.SectionEnd),
      FilePlaybackLength_(Item.FilePlaybackLength),
      FileDate_(Item.FileDate),
      TitleRating_(Item.TitleRating) {
  const TAlbumPart *Before = Previous ? Previous->Album_.data() : nullptr;
  if (Before && Before->ArtistName == Item.ArtistName && Before->AlbumName == Item.AlbumName &&
      Before->TitleAlbumGenre == Item.TitleAlbumGenre && Before->TitleAlbumYear == Item.TitleAlbumYear &&
      Before->CDDB_ID == Item.CDDB_ID) {
    Album_ = Previous->Album_;
    return;
  }
  Album_ = new TAlbumPart;
  // A text the entry before has too (the same artist on the next album, a
  // genre) is its block, not one more.
  const auto Take = [](QString &Text, const QString &Given, const QString *Before) {
    Text = Before && !Given.isEmpty() && Given == *Before ? *Before : Given;
  };
  Take(Album_->ArtistName, Item.ArtistName, Before ? &Before->ArtistName : nullptr);
  Take(Album_->AlbumName, Item.AlbumName, Before ? &Before->AlbumName : nullptr);
  Take(Album_->TitleAlbumGenre, Item.TitleAlbumGenre, Before ? &Before->TitleAlbumGenre : nullptr);
  Take(Album_->TitleAlbumYear, Item.TitleAlbumYear, Before ? &Before->TitleAlbumYear : nullptr);
  Take(Album_->CDDB_ID, Item.CDDB_ID, Before ? &Before->CDDB_ID : nullptr);
}

TLibraryForSongsItem TLibraryEntry::Record() const {
  TLibraryForSongsItem Item;
  Item.ArtistName = Album_->ArtistName;
  Item.AlbumName = Album_->AlbumName;
  Item.TitleName = TitleName();
  Item.TitleAlbumGenre = Album_->TitleAlbumGenre;
  Item.TitleAlbumYear = Album_->TitleAlbumYear;
  Item.TitleCDIndex = TitleCDIndex_;
  Item.SectionStart = SectionStart_;
  Item.SectionEnd = SectionEnd_;
  Item.FilePlaybackLength = FilePlaybackLength_;
  Item.FileSize = FileSize_;
  Item.FileDate = FileDate_;
  Item.TitleRating = TitleRating_;
  Item.CDDB_ID = Album_->CDDB_ID;
  Item.FullPathAndFilename = FullPathAndFilename();
  return Item;
}

uint64_t TLibraryItems::KeyHash(QByteArrayView PathUtf8, const QString &CddbId) {
  // FNV-1a over the key's bytes and characters, A-Z folded, the two parts apart.
  uint64_t Hash = 14695981039346656037ull;
  const auto Mix = [&Hash](char16_t c) {
    Hash = (Hash ^ AsciiUpper(c)) * 1099511628211ull;
  };
  for (char c : PathUtf8) Mix(uchar(c));
  Hash = (Hash ^ 0x10000) * 1099511628211ull;
  for (QChar c : CddbId) Mix(c.unicode());
  return Hash ^ (Hash >> 29);
}

int TLibraryItems::Find(QByteArrayView PathUtf8, const QString &CddbId) const {
  if (Slots_.empty()) return -1;
  const size_t Mask = Slots_.size() - 1;
  for (size_t Slot = size_t(KeyHash(PathUtf8, CddbId)) & Mask;; Slot = (Slot + 1) & Mask) {
    const int32_t Index = Slots_[Slot];
    if (Index < 0) return -1;
    const TLibraryEntry &Entry = (*Items_)[size_t(Index)];
    if (SameIgnoringAsciiCase(Entry.PathUtf8(), PathUtf8) && SameIgnoringAsciiCase(Entry.CDDB_ID(), CddbId))
      return Index;
  }
}

void TLibraryItems::Place(int32_t Index) {
  const TLibraryEntry &Entry = (*Items_)[size_t(Index)];
  const size_t Mask = Slots_.size() - 1;
  size_t Slot = size_t(KeyHash(Entry.PathUtf8(), Entry.CDDB_ID())) & Mask;
  while (Slots_[Slot] >= 0) Slot = (Slot + 1) & Mask;
  Slots_[Slot] = Index;
}

void TLibraryItems::Rebuild(size_t EntryCount) {
  // At most half the slots taken: a search meets an empty slot soon.
  size_t SlotCount = 16;
  while (SlotCount < EntryCount * 2) SlotCount *= 2;
  Slots_.assign(SlotCount, -1);
  for (size_t i = 0; i < Items_->size(); ++i) Place(int32_t(i));
}

TLibraryItems::TEntries &TLibraryItems::Writable() {
  // A snapshot dropped meanwhile on the writer's thread at worst costs one
  // copy that was not needed. Seeing it dropped, the fence orders the
  // writer's last reads before the changes that follow.
  if (Items_.use_count() > 1) {
    Items_ = std::make_shared<TEntries>(*Items_);
  } else {
    std::atomic_thread_fence(std::memory_order_acquire);
#ifdef VELMORA_TELL_THREAD_CHECKER
    __tsan_acquire(Items_.get());
#endif
  }
  return *Items_;
}

void TLibraryItems::ReleaseSnapshot(std::shared_ptr<const TEntries> &Snapshot) {
#ifdef VELMORA_TELL_THREAD_CHECKER
  // Pairs with the acquire in Writable: this thread's reads come first.
  if (Snapshot) __tsan_release(const_cast<TEntries *>(Snapshot.get()));
#endif
  Snapshot.reset();
}

void TLibraryItems::Reserve(int EntryCount) {
  Writable().reserve(size_t(EntryCount));
  if (size_t(EntryCount) * 2 > Slots_.size()) Rebuild(size_t(EntryCount));
}

bool TLibraryItems::Exists(const QString &FullPath, const QString &CddbId) const {
  return Find(FullPath.toUtf8(), CddbId) >= 0;
}

bool TLibraryItems::Add(TLibraryForSongsItem Item) {
  for (QString *Text : {&Item.ArtistName, &Item.AlbumName, &Item.TitleName, &Item.TitleAlbumGenre,
                        &Item.TitleAlbumYear, &Item.CDDB_ID, &Item.FullPathAndFilename})
    CutToLibraryTextBound(*Text);
  QByteArray Path = Item.FullPathAndFilename.toUtf8();
  if (Find(Path, Item.CDDB_ID) >= 0) return false;
  TEntries &Items = Writable();
  Items.push_back(TLibraryEntry(Item, Path, Items.empty() ? nullptr : &Items.back()));
  if (Items.size() * 2 > Slots_.size()) Rebuild(Items.size() * 2);
  else Place(int32_t(Items.size() - 1));
  return true;
}

bool TLibraryItems::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return false;
  TEntries &Items = Writable();
  Items.erase(Items.begin() + Index);
  // The entries after it moved up: their slots are placed anew.
  Rebuild(Items.size());
  return true;
}

int TLibraryItems::DeleteMarked(const std::vector<bool> &Marked) {
  TEntries &Items = Writable();
  size_t Kept = 0;
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i < Marked.size() && Marked[i]) continue;
    if (Kept != i) Items[Kept] = std::move(Items[i]);
    ++Kept;
  }
  const int Removed = int(Items.size() - Kept);
  Items.erase(Items.begin() + std::ptrdiff_t(Kept), Items.end());
  if (Removed > 0) Rebuild(Items.size());
  return Removed;
}

void TLibraryItems::Clear() {
  // A new vector: a snapshot still held keeps the old entries.
  Items_ = std::make_shared<TEntries>();
  std::vector<int32_t>().swap(Slots_);
}

namespace {
// Damaged library files that could not be backed up: never written over, so
// that what the load could not read stays on disk. The file writer's thread
// asks too, hence the lock.
std::mutex KeptFilesMutex;
QSet<QString> KeptFiles;
QString LibraryFileKey(const QString &FileName) { return QFileInfo(FileName).absoluteFilePath(); }
void KeepLibraryFileAsItIs(const QString &FileName, bool Keep) {
  std::lock_guard<std::mutex> Guard(KeptFilesMutex);
  if (Keep) KeptFiles.insert(LibraryFileKey(FileName));
  else KeptFiles.remove(LibraryFileKey(FileName));
}
bool LibraryFileKeptAsItIs(const QString &FileName) {
  std::lock_guard<std::mutex> Guard(KeptFilesMutex);
  return KeptFiles.contains(LibraryFileKey(FileName));
}
}  // namespace

QString LibraryFileName() { return ProgramFileWithExtension(QStringLiteral(".sdb")); }

QByteArray LibraryFileBytes(const TLibraryItems &List) {
  QByteArray Out;
  for (const TLibraryEntry &Entry : List.Entries()) AppendLibraryForSongsItem(Out, Entry.Record());
  return Out;
}

QByteArray LibraryFileBytes(const std::vector<TLibraryForSongsItem> &Items) {
  QByteArray Out;
  for (const TLibraryForSongsItem &Item : Items) AppendLibraryForSongsItem(Out, Item);
  return Out;
}

bool ReadLibraryBytes(const QByteArray &Bytes, TLibraryItems &List) {
  // Entries of ordinary songs take well over 100 bytes.
  List.Reserve(List.Count() + int(Bytes.size() / 128));
  int64_t Position = 0;
  while (Position < Bytes.size()) {
    TLibraryForSongsItem Item;
    if (!ReadLibraryForSongsItem(Bytes, Position, Item)) return false;
    List.Add(std::move(Item));
  }
  return true;
}

namespace {
// Bytes of the library file read at a time.
constexpr qint64 LibraryPartBytes = qint64(1) << 20;
// Entries read before the list's room is reserved from their mean size.
constexpr int EntriesBeforeEstimate = 1024;

enum class TLibraryRead { Whole, Damaged, Unreadable, Cancelled };

// Reads the entries of FileName into List a part at a time: the buffer holds
// one part and the entry being read, never the file. Hash takes in every
// byte of the file, past a damaged entry too; Entries counts the entries
// read, duplicates too. Cancelled is looked at between entries and parts.
TLibraryRead ReadLibraryParts(const QString &FileName, TLibraryItems &List, QCryptographicHash &Hash, int64_t &Entries,
                              const std::atomic<bool> &Cancelled) {
  // A pipe, a device or a socket is never opened: the open could wait for good.
  struct stat Status {};
  if (::stat(QFile::encodeName(FileName).constData(), &Status) != 0 || !S_ISREG(Status.st_mode))
    return TLibraryRead::Unreadable;
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return TLibraryRead::Unreadable;
  const qint64 FileBytes = File.size();
  QByteArray Buffer;
  int64_t At = 0;          // where the next entry begins in Buffer
  int64_t EntryBytes = 0;  // bytes of the entries read so far
  bool Failed = false;
  // Drops what was decoded and appends at least Wanted bytes more, as far
  // as the file has them; false at its end or when the read failed.
  const auto ReadMore = [&](qint64 Wanted) {
    Buffer.remove(0, qsizetype(At));
    At = 0;
    const qint64 Want = std::max(Wanted, LibraryPartBytes);
    const qsizetype Had = Buffer.size();
    Buffer.resize(Had + qsizetype(Want));
    const qint64 Got = File.read(Buffer.data() + Had, Want);
    Buffer.resize(Had + qsizetype(std::max<qint64>(Got, 0)));
    if (Got < 0) Failed = true;
    if (Got > 0) Hash.addData(QByteArrayView(Buffer.constData() + Had, qsizetype(Got)));
    return Got > 0;
  };
  Entries = 0;
  bool Damaged = false;
  for (;;) {
    if (Cancelled) return TLibraryRead::Cancelled;
    if (At >= Buffer.size()) {
      if (!ReadMore(LibraryPartBytes)) break;
      continue;
    }
    int64_t Position = At;
    int64_t Needed = 0;
    TLibraryForSongsItem Item;
    if (ReadLibraryForSongsItem(Buffer, Position, Item, &Needed)) {
      EntryBytes += Position - At;
      At = Position;
      List.Add(std::move(Item));
      // One block for the entries of a long file, as many as its first ones
      // promise (a twentieth more), rather than ever larger ones in turn.
      if (++Entries == EntriesBeforeEstimate)
        List.Reserve(List.Count() + int((FileBytes - EntryBytes) / std::max<int64_t>(EntryBytes / Entries, 1) * 21 / 20));
      continue;
    }
    // A negative or outsized length is damage, and so is an entry reaching
    // past the end of the file; one reaching past the part read needs more.
    if (Needed == 0 || Needed - Buffer.size() > File.size() - File.pos() || !ReadMore(Needed - Buffer.size())) {
      Damaged = true;
      break;
    }
  }
  // The rest of a damaged file is hashed a part at a time, each part dropped.
  while (Damaged && !Failed) {
    if (Cancelled) return TLibraryRead::Cancelled;
    At = Buffer.size();
    if (!ReadMore(LibraryPartBytes)) break;
  }
  if (Failed) return TLibraryRead::Unreadable;
  return Damaged ? TLibraryRead::Damaged : TLibraryRead::Whole;
}
}  // namespace

TLibraryLoadResult LoadLibraryFromFile(TLibraryItems &List, const QString &FileName, bool FileExpected) {
  TLibraryLoadResult Result;
  const QString ReadName = OwnFileName(FileName);
  // No file yet is a first start: an empty library, nothing to tell. A file
  // that vanished, cannot be read or is damaged is told, after the start when
  // the start-up's skin load shows the window (a box there would hold the
  // start over the splash).
  if (!QFileInfo::exists(ReadName)) {
    List.Clear();
    NoteOwnFileRead(FileName, nullptr);
    if (FileExpected) ShowStartUpMessage(QStringLiteral("Loading CDDatabase Failed..."));
    return Result;
  }
  QString Oversized;
  if (SetAsideOversizedOwnFile(ReadName, MaxOwnListFileBytes, QStringLiteral("library"), Oversized,
                               &Result.BackupName)) {
    List.Clear();
    // Moved aside: the next save makes a new file. Left where it was: never
    // written over, as the message says.
    Result.Damaged = true;
    KeepLibraryFileAsItIs(FileName, Result.BackupName.isEmpty());
    if (!Result.BackupName.isEmpty()) NoteOwnFileRead(FileName, nullptr);
    ShowStartUpMessage(QStringLiteral("Loading CDDatabase Failed...\n") + Oversized);
    return Result;
  }
  TLibraryItems Read;
  QCryptographicHash Hash(OwnFileHashAlgorithm);
  TLibraryRead Outcome = TLibraryRead::Cancelled;
  int64_t Entries = 0;
  QString Backup;
  bool Kept = false;
  const bool Waited = RunWhileWaiting(
      "vm5-library",
      [&](const std::atomic<bool> &Cancelled) {
        // Told on the main thread from inside the wait (tests take a road out there).
        if (QCoreApplication *App = QCoreApplication::instance())
          QueueCall(App, [] { TestEventLog("library-reading"); });
        Outcome = ReadLibraryParts(ReadName, Read, Hash, Entries, Cancelled);
        // The hide writes back only what was read: the file is kept as it
        // was first (its bytes may be compared with an earlier backup's).
        if (Outcome == TLibraryRead::Damaged && !Cancelled) Kept = KeepDamagedFileCopy(FileName, Backup);
      },
      true);  // the library's own file: it shares nothing with other waits
  if (!Waited || Outcome == TLibraryRead::Cancelled) {
    Result.Cancelled = true;
    return Result;
  }
  if (Outcome == TLibraryRead::Unreadable) {
    // A short read is a failure, not a shorter library.
    List.Clear();
    ShowStartUpMessage(QStringLiteral("Loading CDDatabase Failed..."));
    return Result;
  }
  List = std::move(Read);
  Result.FileRead = true;
  Result.AsInFile = Outcome == TLibraryRead::Whole && Entries == List.Count();
  NoteOwnFileReadByHash(FileName, Hash.result());
  Result.Damaged = Outcome == TLibraryRead::Damaged;
  if (Result.Damaged) {
    if (Kept) Result.BackupName = Backup;
    KeepLibraryFileAsItIs(FileName, !Kept);
    ShowStartUpMessage(QStringLiteral("Loading CDDatabase Failed...\n") +
                QStringLiteral("The library file %1 is damaged; the %2 entries before the damage are loaded.\n")
                    .arg(FileName)
                    .arg(List.Count()) +
                (Result.BackupName.isEmpty()
                     ? QStringLiteral("It could not be copied to %1, so it is left as it is and the library is not "
                                      "saved to it.")
                           .arg(Backup)
                     : QStringLiteral("The file as it was is saved as %1.").arg(Backup)));
  }
  return Result;
}

bool WriteLibraryFile(const TLibraryItems::TEntries &Entries, const QString &FileName) {
  if (LibraryFileKeptAsItIs(FileName)) return true;  // as the user was told
  // Made a part at a time (twice: hashed, then written): the file's bytes
  // are never in memory whole.
  const auto Parts = [&Entries](const std::function<bool(QByteArrayView)> &Put) {
    QByteArray Part;
    Part.reserve(qsizetype(LibraryPartBytes) + 4096);
    for (size_t i = 0; i < Entries.size(); ++i) {
      AppendLibraryForSongsItem(Part, Entries[i].Record());
      if (Part.size() < LibraryPartBytes && i + 1 < Entries.size()) continue;
      if (!Put(Part)) return false;
      Part.resize(0);
    }
    return true;
  };
  return WriteOwnFileInParts(FileName, Parts, QStringLiteral("library"));
}

bool SaveLibraryToFile(const TLibraryItems &List, const QString &FileName) {
  const bool Saved = WriteLibraryFile(List.Entries(), FileName);
  if (!Saved) ShowMessage(QStringLiteral("Saving CDDatabase Failed..."));
  return Saved;
}
