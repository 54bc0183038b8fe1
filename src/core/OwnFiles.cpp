#include "core/OwnFiles.h"

#include "core/CommonRoutines.h"
#include "core/QueuedCall.h"
#include "core/TestEventLog.h"
#include "core/UserPrompts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QThread>

#include <mutex>
#include <utility>
#include <sys/stat.h>

namespace {

// What this copy last read or wrote of a file. The file's place and times
// spare reading it again while nobody wrote it; once they differ, only a
// different content counts.
struct TOwnFileState {
  bool Exists = false;
  QByteArray Hash;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};
  // This copy's own file, once another copy wrote this one.
  QString KeptAs;
};

std::mutex &OwnFilesMutex() {
  static std::mutex mutex;
  return mutex;
}
QHash<QString, TOwnFileState> &OwnFilesSeen() {
  static QHash<QString, TOwnFileState> files;
  return files;
}

// Whether a file kept apart was told this run.
bool KeptApartTold = false;

QString Key(const QString &FileName) { return QFileInfo(FileName).absoluteFilePath(); }

QByteArray ContentHash(const TOwnFileContent &Content) {
  QCryptographicHash hash(OwnFileHashAlgorithm);
  Content([&hash](QByteArrayView Part) {
    hash.addData(Part);
    return true;
  });
  return hash.result();
}

TOwnFileContent WholeContent(const QByteArray &Bytes) {
  return [&Bytes](const std::function<bool(QByteArrayView)> &Put) { return Put(Bytes); };
}

// The place and times of the file now; false when there is none.
bool StatNow(const QString &FileName, TOwnFileState &State) {
  struct stat info {};
  if (::stat(QFile::encodeName(FileName).constData(), &info) != 0) return false;
  State.Device = info.st_dev;
  State.Inode = info.st_ino;
  State.Size = info.st_size;
  State.Modified = info.st_mtim;
  return true;
}

bool SamePlaceAndTimes(const TOwnFileState &a, const TOwnFileState &b) {
  return a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size && a.Modified.tv_sec == b.Modified.tv_sec &&
         a.Modified.tv_nsec == b.Modified.tv_nsec;
}

// Whether someone else wrote the file since Seen: a content of its own there
// now, other than the one this copy is about to write (Hash). A file gone is
// no one's: this copy writes it again.
bool WrittenElsewhere(const QString &FileName, TOwnFileState &Seen, const QByteArray &Hash) {
  TOwnFileState now;
  if (!StatNow(FileName, now)) return false;
  if (Seen.Exists && SamePlaceAndTimes(now, Seen)) return false;
  QFile file(FileName);
  // Unreadable now: not ours to replace unseen.
  if (!file.open(QIODevice::ReadOnly)) return true;
  // Hashed as it is read: the file is never in memory whole.
  QCryptographicHash hashing(OwnFileHashAlgorithm);
  if (!hashing.addData(&file) || file.error() != QFileDevice::NoError) return true;
  const QByteArray hash = hashing.result();
  if (hash == Hash) return false;
  if (!Seen.Exists || hash != Seen.Hash) return true;
  // Touched only: the same content, the new times noted.
  now.Exists = true;
  now.Hash = hash;
  Seen = now;
  return false;
}

QString StartTimeText() {
  static const QString text = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
  return text;
}

// "velmap5 (copy of 2026-12-16 05.40.12).vpl" beside FileName, one no file has.
QString KeptFileName(const QString &FileName) {
  const QFileInfo info(FileName);
  const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(" (copy of ") +
                       StartTimeText();
  const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  QString name = stem + QLatin1Char(')') + suffix;
  for (int n = 2; QFileInfo::exists(name); ++n) name = stem + QStringLiteral(", %1)").arg(n) + suffix;
  return name;
}

void TellOnMainThread(const QString &Text) {
  if (!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread()) {
    ShowMessage(Text);
    return;
  }
  QueueCall(QCoreApplication::instance(), [Text] { ShowMessage(Text); });
}

bool WriteWhole(const QString &FileName, const TOwnFileContent &Content) {
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const bool written = Content([&file](QByteArrayView Part) { return file.write(Part.data(), Part.size()) == Part.size(); });
  if (!written) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

TOwnFileState StateOfContent(const QString &FileName, const QByteArray &Hash) {
  TOwnFileState state;
  state.Exists = StatNow(FileName, state);
  state.Hash = Hash;
  return state;
}

}  // namespace

namespace {
void NoteOwnFileState(const QString &FileName, const TOwnFileState &state) {
  std::lock_guard<std::mutex> lock(OwnFilesMutex());
  TOwnFileState &seen = OwnFilesSeen()[Key(FileName)];
  // Once apart, this copy stays with its own file.
  if (!seen.KeptAs.isEmpty()) return;
  seen = state;
}
}  // namespace

void NoteOwnFileRead(const QString &FileName, const QByteArray *Bytes) {
  NoteOwnFileState(FileName, Bytes ? StateOfContent(FileName, ContentHash(WholeContent(*Bytes))) : TOwnFileState());
}

void NoteOwnFileReadByHash(const QString &FileName, const QByteArray &Hash) {
  NoteOwnFileState(FileName, StateOfContent(FileName, Hash));
}

void NoteOwnFileAsItIs(const QString &FileName) {
  QFile file(FileName);
  // Far too large to be ours: not read here; its load moves it aside.
  if (file.size() > MaxOwnTextFileBytes) return;
  if (!file.open(QIODevice::ReadOnly)) {
    NoteOwnFileRead(FileName, nullptr);
    return;
  }
  const QByteArray bytes = file.readAll();
  NoteOwnFileRead(FileName, &bytes);
}

bool WriteOwnFile(const QString &FileName, const QByteArray &Bytes, const QString &What) {
  return WriteOwnFileInParts(FileName, WholeContent(Bytes), What);
}

bool WriteOwnFileInParts(const QString &FileName, const TOwnFileContent &Bytes, const QString &What) {
  const QString key = Key(FileName);
  TOwnFileState seen;
  {
    std::lock_guard<std::mutex> lock(OwnFilesMutex());
    const auto found = OwnFilesSeen().constFind(key);
    if (found == OwnFilesSeen().constEnd()) return WriteWhole(FileName, Bytes);
    seen = *found;
  }
  if (!seen.KeptAs.isEmpty()) return WriteWhole(seen.KeptAs, Bytes);
  const QByteArray hash = ContentHash(Bytes);
  if (!WrittenElsewhere(FileName, seen, hash)) {
    if (!WriteWhole(FileName, Bytes)) return false;
    const TOwnFileState written = StateOfContent(FileName, hash);
    std::lock_guard<std::mutex> lock(OwnFilesMutex());
    OwnFilesSeen()[key] = written;
    return true;
  }
  const QString kept = KeptFileName(FileName);
  if (!WriteWhole(kept, Bytes)) return false;
  {
    std::lock_guard<std::mutex> lock(OwnFilesMutex());
    OwnFilesSeen()[key].KeptAs = kept;
  }
  TestEventLog("own-file-kept-apart", FileName + QStringLiteral(" -> ") + kept);
  // One box a run: the files that follow are kept apart the same way.
  bool told = false;
  {
    std::lock_guard<std::mutex> lock(OwnFilesMutex());
    told = std::exchange(KeptApartTold, true);
  }
  if (!told)
    TellOnMainThread(QStringLiteral("The file %1 was changed by another copy of Velmora Audio Player.\n"
                                    "So that both are kept, this copy's %2 is saved as %3 from now on; any other "
                                    "file of this copy that another copy changes is kept the same way, as "
                                    "\"<name> (copy of %4)\".")
                         .arg(FileName, What, kept, StartTimeText()));
  return true;
}

bool OwnFileAsLeft(const QString &FileName) {
  TOwnFileState seen;
  {
    std::lock_guard<std::mutex> lock(OwnFilesMutex());
    const auto found = OwnFilesSeen().constFind(Key(FileName));
    if (found == OwnFilesSeen().constEnd() || !found->KeptAs.isEmpty() || !found->Exists) return false;
    seen = *found;
  }
  TOwnFileState now;
  return StatNow(FileName, now) && SamePlaceAndTimes(now, seen);
}

QString OwnFileName(const QString &FileName) {
  std::lock_guard<std::mutex> lock(OwnFilesMutex());
  const auto found = OwnFilesSeen().constFind(Key(FileName));
  return found == OwnFilesSeen().constEnd() || found->KeptAs.isEmpty() ? FileName : found->KeptAs;
}

void ForgetOwnFiles() {
  std::lock_guard<std::mutex> lock(OwnFilesMutex());
  OwnFilesSeen().clear();
  KeptApartTold = false;
}
