#include "library/LibraryForSongs.h"

#include "core/CommonRoutines.h"
#include "core/ProgramPaths.h"
#include "core/UserPrompts.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSaveFile>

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

void TLibraryItems::Reserve(int EntryCount) {
  Items_.reserve(size_t(EntryCount));
  Keys_.reserve(EntryCount);
}

bool TLibraryItems::Exists(const QString &FullPath, const QString &CddbId) const {
  return Keys_.contains(Key(FullPath, CddbId));
}

bool TLibraryItems::Add(TLibraryForSongsItem Item) {
  const QString ItemKey = Key(Item.FullPathAndFilename, Item.CDDB_ID);
  if (Keys_.contains(ItemKey)) return false;
  Items_.push_back(std::move(Item));
  Keys_.insert(ItemKey);
  return true;
}

bool TLibraryItems::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return false;
  const TLibraryForSongsItem &Item = Items_[size_t(Index)];
  Keys_.remove(Key(Item.FullPathAndFilename, Item.CDDB_ID));
  Items_.erase(Items_.begin() + Index);
  return true;
}

void TLibraryItems::Clear() {
  Items_.clear();
  Keys_.clear();
}

namespace {
// Damaged library files that could not be backed up: never written over, so
// that what the load could not read stays on disk.
QSet<QString> &LibraryFilesKeptAsTheyAre() {
  static QSet<QString> Files;
  return Files;
}
QString LibraryFileKey(const QString &FileName) { return QFileInfo(FileName).absoluteFilePath(); }
}  // namespace

QString LibraryFileName() { return ProgramFileWithExtension(QStringLiteral(".sdb")); }

QByteArray LibraryFileBytes(const TLibraryItems &List) {
  QByteArray Out;
  for (const TLibraryForSongsItem &Item : List.Items()) AppendLibraryForSongsItem(Out, Item);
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
  QFile File(FileName);
  // No file yet is a first start: an empty library, nothing to tell. A file
  // that vanished is told, after the start when the start-up's skin load
  // shows the window (a box there would hold the start).
  if (!File.exists()) {
    if (FileExpected) ShowStartUpMessage(QStringLiteral("Loading CDDatabase Failed..."));
    return Result;
  }
  QByteArray Bytes;
  if (File.open(QIODevice::ReadOnly)) {
    Bytes = File.readAll();
    // A short read is a failure, not a shorter library.
    Result.FileRead = File.error() == QFileDevice::NoError && Bytes.size() == File.size();
  }
  if (!Result.FileRead) {
    ShowMessage(QStringLiteral("Loading CDDatabase Failed..."));
    return Result;
  }
  Result.Damaged = !ReadLibraryBytes(Bytes, List);
  if (Result.Damaged) {
    // The hide writes back only what was read: keep the file as it was.
    const QString Backup = UnusedBackupFileName(FileName);
    if (QFile::copy(FileName, Backup)) {
      Result.BackupName = Backup;
      LibraryFilesKeptAsTheyAre().remove(LibraryFileKey(FileName));
    } else {
      LibraryFilesKeptAsTheyAre().insert(LibraryFileKey(FileName));
    }
    ShowMessage(QStringLiteral("Loading CDDatabase Failed...\n") +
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

bool SaveLibraryToFile(const TLibraryItems &List, const QString &FileName) {
  if (LibraryFilesKeptAsTheyAre().contains(LibraryFileKey(FileName))) return true;  // as the user was told
  const QByteArray Bytes = LibraryFileBytes(List);
  QSaveFile File(FileName);
  bool Saved = File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
  if (Saved)
    Saved = File.commit();
  else
    File.cancelWriting();
  if (!Saved) ShowMessage(QStringLiteral("Saving CDDatabase Failed..."));
  return Saved;
}
