#include "library/LibraryForSongs.h"

#include "core/CommonRoutines.h"
#include "core/OwnFiles.h"
#include "core/ProgramPaths.h"
#include "core/UserPrompts.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <mutex>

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

QString TLibraryItems::Key(const QString &FullPath, const QString &CddbId) {
  // A NUL cannot occur in a path, so the two parts never run into each other.
  // Built in one allocation: a load makes one key per entry.
  QString Joined;
  Joined.reserve(FullPath.size() + 1 + CddbId.size());
  Joined.append(FullPath).append(QChar(0)).append(CddbId);
  for (QChar &c : Joined)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - ('a' - 'A'));
  return Joined;
}

std::vector<TLibraryForSongsItem> &TLibraryItems::Writable() {
  // A snapshot dropped meanwhile on the writer's thread at worst costs one
  // copy that was not needed. Seeing it dropped, the fence orders the
  // writer's last reads before the changes that follow.
  if (Items_.use_count() > 1) {
    Items_ = std::make_shared<std::vector<TLibraryForSongsItem>>(*Items_);
  } else {
    std::atomic_thread_fence(std::memory_order_acquire);
#ifdef VELMORA_TELL_THREAD_CHECKER
    __tsan_acquire(Items_.get());
#endif
  }
  return *Items_;
}

void TLibraryItems::ReleaseSnapshot(std::shared_ptr<const std::vector<TLibraryForSongsItem>> &Snapshot) {
#ifdef VELMORA_TELL_THREAD_CHECKER
  // Pairs with the acquire in Writable: this thread's reads come first.
  if (Snapshot) __tsan_release(const_cast<std::vector<TLibraryForSongsItem> *>(Snapshot.get()));
#endif
  Snapshot.reset();
}

void TLibraryItems::Reserve(int EntryCount) {
  Writable().reserve(size_t(EntryCount));
  Keys_.reserve(EntryCount);
}

bool TLibraryItems::Exists(const QString &FullPath, const QString &CddbId) const {
  return Keys_.contains(Key(FullPath, CddbId));
}

bool TLibraryItems::Add(TLibraryForSongsItem Item) {
  const QString ItemKey = Key(Item.FullPathAndFilename, Item.CDDB_ID);
  if (Keys_.contains(ItemKey)) return false;
  Writable().push_back(std::move(Item));
  Keys_.insert(ItemKey);
  return true;
}

bool TLibraryItems::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return false;
  std::vector<TLibraryForSongsItem> &Items = Writable();
  const TLibraryForSongsItem &Item = Items[size_t(Index)];
  Keys_.remove(Key(Item.FullPathAndFilename, Item.CDDB_ID));
  Items.erase(Items.begin() + Index);
  return true;
}

int TLibraryItems::DeleteMarked(const std::vector<bool> &Marked) {
  std::vector<TLibraryForSongsItem> &Items = Writable();
  size_t Kept = 0;
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i < Marked.size() && Marked[i]) {
      Keys_.remove(Key(Items[i].FullPathAndFilename, Items[i].CDDB_ID));
      continue;
    }
    if (Kept != i) Items[Kept] = std::move(Items[i]);
    ++Kept;
  }
  const int Removed = int(Items.size() - Kept);
  Items.erase(Items.begin() + std::ptrdiff_t(Kept), Items.end());
  return Removed;
}

void TLibraryItems::Clear() {
  // A new vector: a snapshot still held keeps the old entries.
  Items_ = std::make_shared<std::vector<TLibraryForSongsItem>>();
  Keys_.clear();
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

QByteArray LibraryFileBytes(const TLibraryItems &List) { return LibraryFileBytes(List.Items()); }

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

TLibraryLoadResult LoadLibraryFromFile(TLibraryItems &List, const QString &FileName, bool FileExpected) {
  TLibraryLoadResult Result;
  List.Clear();
  QFile File(OwnFileName(FileName));
  // No file yet is a first start: an empty library, nothing to tell. A file
  // that vanished, cannot be read or is damaged is told, after the start when
  // the start-up's skin load shows the window (a box there would hold the
  // start over the splash).
  if (!File.exists()) {
    NoteOwnFileRead(FileName, nullptr);
    if (FileExpected) ShowStartUpMessage(QStringLiteral("Loading CDDatabase Failed..."));
    return Result;
  }
  QString Oversized;
  if (SetAsideOversizedOwnFile(OwnFileName(FileName), MaxOwnListFileBytes, QStringLiteral("library"), Oversized,
                               &Result.BackupName)) {
    // Moved aside: the next save makes a new file. Left where it was: never
    // written over, as the message says.
    Result.Damaged = true;
    KeepLibraryFileAsItIs(FileName, Result.BackupName.isEmpty());
    if (!Result.BackupName.isEmpty()) NoteOwnFileRead(FileName, nullptr);
    ShowStartUpMessage(QStringLiteral("Loading CDDatabase Failed...\n") + Oversized);
    return Result;
  }
  QByteArray Bytes;
  if (File.open(QIODevice::ReadOnly)) {
    Bytes = File.readAll();
    // A short read is a failure, not a shorter library.
    Result.FileRead = File.error() == QFileDevice::NoError && Bytes.size() == File.size();
  }
  if (Result.FileRead) NoteOwnFileRead(FileName, &Bytes);
  if (!Result.FileRead) {
    ShowStartUpMessage(QStringLiteral("Loading CDDatabase Failed..."));
    return Result;
  }
  Result.Damaged = !ReadLibraryBytes(Bytes, List);
  if (Result.Damaged) {
    // The hide writes back only what was read: keep the file as it was.
    QString Backup;
    if (KeepDamagedFileCopy(FileName, Backup)) {
      Result.BackupName = Backup;
      KeepLibraryFileAsItIs(FileName, false);
    } else {
      KeepLibraryFileAsItIs(FileName, true);
    }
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

bool WriteLibraryFile(const std::vector<TLibraryForSongsItem> &Items, const QString &FileName) {
  if (LibraryFileKeptAsItIs(FileName)) return true;  // as the user was told
  return WriteOwnFile(FileName, LibraryFileBytes(Items), QStringLiteral("library"));
}

bool SaveLibraryToFile(const TLibraryItems &List, const QString &FileName) {
  const bool Saved = WriteLibraryFile(List.Items(), FileName);
  if (!Saved) ShowMessage(QStringLiteral("Saving CDDatabase Failed..."));
  return Saved;
}
