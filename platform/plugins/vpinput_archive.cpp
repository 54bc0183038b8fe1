// Archive input plug-in over libarchive: zip, compressed skins (.vsk, which
// are zip files), tar and 7z. OpenFile lists the members as playlist records;
// ExtractFile writes one member or all of them below a folder.
//
// Extraction is all or nothing: the archive is read once to check every
// member asked for (no links or special files, no absolute names, no ".."
// elements, no link on disk in the way, declared sizes within the bounds) and
// only then written, the real bytes counted against the same bounds as they
// are written, with libarchive's secure-extraction flags as a second
// line of defence, below the folder's canonical path; what a failed write had
// made is taken away again. Failures say why (VPINPUT_EXTRACT_*).
//
// A use made on another thread of the player can be broken off: the host's
// cancel query (vpinput_Set_Cancel_Query) is asked at every read of the
// archive file, every member and every block written, so even a long
// decompression inside libarchive ends at its next read of the file.
//
// libarchive (and its compression libraries) is opened the first time an
// archive is: the plug-in itself is loaded at every start-up.
#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "InputPluginCommon.h"
#include "LazyLibrary.h"
#include "plugins/ArchiveBounds.h"
#include "plugins/ArchiveMemberNames.h"

namespace {

#define ARCHIVE_FUNCTIONS(X)                                                                                 \
  X(archive_entry_copy_pathname) X(archive_entry_filetype) X(archive_entry_hardlink) X(archive_entry_pathname) \
  X(archive_entry_pathname_utf8) X(archive_entry_set_perm) X(archive_entry_size) X(archive_entry_size_is_set)  \
  X(archive_entry_symlink) X(archive_read_data_block)                                                        \
  X(archive_read_free) X(archive_read_new) X(archive_read_next_header) X(archive_read_open1)                 \
  X(archive_read_set_callback_data) X(archive_read_set_read_callback) X(archive_read_set_seek_callback)       \
  X(archive_read_set_skip_callback)                                                                          \
  X(archive_read_support_filter_all) X(archive_read_support_format_7zip) X(archive_read_support_format_tar)   \
  X(archive_read_support_format_zip) X(archive_write_close) X(archive_write_data_block)                      \
  X(archive_write_disk_new) X(archive_write_disk_set_options) X(archive_write_finish_entry)                  \
  X(archive_write_free) X(archive_write_header)

struct TArchiveApi {
  ARCHIVE_FUNCTIONS(LAZYLOAD_POINTER)
};

// nullptr when libarchive cannot be opened: every archive then fails to open.
const TArchiveApi *ArchiveApi() {
  static TArchiveApi api;
  static const bool loaded = lazyload::LoadLibrarySymbols({"libarchive.so.13"}, {ARCHIVE_FUNCTIONS(LAZYLOAD_SYMBOL)});
  return loaded ? &api : nullptr;
}

// Only reached after ArchiveApi() succeeded (an ArchiveReader with a handle).
const TArchiveApi &A() { return *ArchiveApi(); }

const Tvpinput_plugin_Format_Record Formats[] = {
    {"ZIP Archive", ".zip"},
    {"Velmora Compressed Skin", ".vsk"},
    {"TAR Archive", ".tar"},
    {"7-Zip Archive", ".7z"},
};

// Any thread: a use keeps its state in its own calls' locals and the result
// record, and libarchive is opened once under the C++ static's guard.
const Tvpinput_plugin_INFO Info = {
    100, {VPINPUT_FLAG_THREAD_SAFE}, "Velmora Archive Reader", VPINPUT_TYPE_ARCHIVE, 0, "",
    sizeof(Formats) / sizeof(Formats[0]), 0, Formats};

TInputPluginResult Result;

// The host's cancel query for the use under way (one use at a time, set and
// cleared on the use's own thread); none: the use runs to its end.
Tvpinput_Cancel_Query CancelQuery = nullptr;
void *CancelContext = nullptr;

bool Cancelled() { return CancelQuery && CancelQuery(CancelContext) != 0; }

// The archive file as libarchive reads it: through these callbacks, so that
// a cancel is heard at the next read whatever libarchive is doing (skipping a
// member's data, decompressing a solid block).
struct ArchiveFile {
  int Descriptor = -1;
  char Block[65536];
};

la_ssize_t ReadArchiveFile(archive *, void *Data, const void **Buffer) {
  auto *File = static_cast<ArchiveFile *>(Data);
  if (Cancelled()) return -1;
  for (;;) {
    const ssize_t Got = ::read(File->Descriptor, File->Block, sizeof File->Block);
    if (Got >= 0 || errno != EINTR) {
      *Buffer = File->Block;
      return Got;
    }
  }
}

la_int64_t SeekArchiveFile(archive *, void *Data, la_int64_t Offset, int Whence) {
  if (Cancelled()) return ARCHIVE_FATAL;
  const off_t At = ::lseek(static_cast<ArchiveFile *>(Data)->Descriptor, off_t(Offset), Whence);
  return At < 0 ? ARCHIVE_FATAL : la_int64_t(At);
}

la_int64_t SkipArchiveFile(archive *, void *Data, la_int64_t Request) {
  if (Cancelled() || Request <= 0) return 0;
  const int Descriptor = static_cast<ArchiveFile *>(Data)->Descriptor;
  const off_t Here = ::lseek(Descriptor, 0, SEEK_CUR);
  if (Here < 0 || ::lseek(Descriptor, off_t(Request), SEEK_CUR) < 0) return 0;  // read through instead
  return Request;
}

// Closes an archive on every path out of a function.
struct ArchiveReader {
  archive *Handle = nullptr;
  ArchiveFile File;
  explicit ArchiveReader(const QString &Path) {
    if (!ArchiveApi() || Cancelled()) return;
    // O_NONBLOCK: a file swapped for a pipe since the caller looked does not
    // hold the open.
    File.Descriptor = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (File.Descriptor < 0) return;
    Handle = A().archive_read_new();
    A().archive_read_support_filter_all(Handle);
    A().archive_read_support_format_zip(Handle);
    A().archive_read_support_format_tar(Handle);
    A().archive_read_support_format_7zip(Handle);
    A().archive_read_set_callback_data(Handle, &File);
    A().archive_read_set_read_callback(Handle, ReadArchiveFile);
    A().archive_read_set_seek_callback(Handle, SeekArchiveFile);
    A().archive_read_set_skip_callback(Handle, SkipArchiveFile);
    if (A().archive_read_open1(Handle) != ARCHIVE_OK) {
      A().archive_read_free(Handle);
      Handle = nullptr;
    }
  }
  ~ArchiveReader() {
    if (Handle) A().archive_read_free(Handle);
    if (File.Descriptor >= 0) ::close(File.Descriptor);
  }
  ArchiveReader(const ArchiveReader &) = delete;
  ArchiveReader &operator=(const ArchiveReader &) = delete;

  // The next member; false at the end or when the archive is damaged
  // (Damaged tells which).
  bool Next(archive_entry *&Entry, bool &Damaged) {
    const int Status = A().archive_read_next_header(Handle, &Entry);
    Damaged = Status != ARCHIVE_OK && Status != ARCHIVE_WARN && Status != ARCHIVE_EOF;
    return Status == ARCHIVE_OK || Status == ARCHIVE_WARN;
  }
};

QString MemberName(archive_entry *Entry) {
  const char *Utf8 = A().archive_entry_pathname_utf8(Entry);
  if (Utf8) return NormalizeArchiveMemberName(QString::fromUtf8(Utf8));
  const char *Raw = A().archive_entry_pathname(Entry);
  return Raw ? NormalizeArchiveMemberName(QFile::decodeName(Raw)) : QString();
}

bool IsRegularFile(archive_entry *Entry) {
  return A().archive_entry_filetype(Entry) == AE_IFREG && A().archive_entry_hardlink(Entry) == nullptr;
}

// Only plain files and folders with names that stay below the target.
bool IsExtractable(archive_entry *Entry) {
  const bool Folder = A().archive_entry_filetype(Entry) == AE_IFDIR;
  return (IsRegularFile(Entry) || Folder) && A().archive_entry_symlink(Entry) == nullptr &&
         IsSafeArchiveMemberName(MemberName(Entry));
}

bool IsSelected(const QString &Name, const QString &Mask) {
  if (Mask == QLatin1String("*")) return true;
  QString Bare = Name;
  while (Bare.endsWith(QLatin1Char('/'))) Bare.chop(1);
  return Bare.compare(Mask, Qt::CaseInsensitive) == 0;
}

// "<archive>/<mask>": the archive is the first prefix ending before a "/"
// that names an existing file (anything but a folder: a pipe there is found,
// and refused by the caller).
bool SplitArchiveAndMask(const QString &OutputFileName, QString &Archive, QString &Mask) {
  const QString Path = QDir::fromNativeSeparators(OutputFileName);
  for (qsizetype Slash = Path.indexOf(QLatin1Char('/'), 1); Slash > 0;
       Slash = Path.indexOf(QLatin1Char('/'), Slash + 1)) {
    const QFileInfo Info(Path.left(Slash));
    if (Info.exists() && !Info.isDir()) {
      Archive = Path.left(Slash);
      Mask = NormalizeArchiveMemberName(Path.mid(Slash + 1));
      return !Mask.isEmpty();
    }
  }
  return false;
}

// True when a link already on disk lies on the member's way below Root.
bool PassesThroughLink(const QString &Root, const QString &Name) {
  QString Path = Root;
  for (const QString &Element : Name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    Path += QLatin1Char('/') + Element;
    if (QFileInfo(Path).isSymLink()) return true;
  }
  return false;
}

// A small archive must not fill the disk (a zip of zeros packs about
// 1000:1): besides the bounds of its kind (plugins/ArchiveBounds.h), an
// extraction writes at most MaxRatio times the archive's size. Skins' flat
// bitmaps pack well: the allowance covers them before the ratio counts.
constexpr int64_t RatioAllowanceBytes = int64_t(64) << 20;    // 64 MiB
constexpr int64_t MaxRatio = 100;                             // x the archive's size

// What one extraction may write in all, from the archive's real size.
int64_t ExtractionBudget(const QString &Archive, const TArchiveBounds &Bounds) {
  const int64_t ArchiveBytes = std::max<int64_t>(QFileInfo(Archive).size(), 0);
  const int64_t Most = Bounds.MaxExtractionBytes;
  const int64_t ByRatio = ArchiveBytes > Most / MaxRatio ? Most : ArchiveBytes * MaxRatio;
  return std::min(Most, std::max(RatioAllowanceBytes, ByRatio));
}

// An archive larger than its kind may be is refused from its size on disk,
// before a byte of it is read.
bool ArchiveTooLarge(const QString &Archive, const TArchiveBounds &Bounds) {
  return Bounds.MaxArchiveBytes > 0 && QFileInfo(Archive).size() > Bounds.MaxArchiveBytes;
}

// Pass one: every member asked for must be extractable without passing
// through a link, and the sizes the archive declares must stay within the
// bounds; a single member must exist. 0 or a VPINPUT_EXTRACT_* failure.
int32_t CheckMembers(const QString &Archive, const QString &Mask, const QString &Root) {
  ArchiveReader Reader(Archive);
  if (!Reader.Handle) return 1;
  const TArchiveBounds &Bounds = ArchiveBoundsFor(Archive);
  const int64_t Budget = ExtractionBudget(Archive, Bounds);
  archive_entry *Entry;
  bool Damaged = false;
  int Files = 0;
  int Members = 0;
  int64_t Declared = 0;
  while (Reader.Next(Entry, Damaged)) {
    if (Cancelled()) return VPINPUT_EXTRACT_CANCELLED;
    if (++Members > Bounds.MaxMembers) return VPINPUT_EXTRACT_TOO_MANY_MEMBERS;
    const QString Name = MemberName(Entry);
    if (!IsSelected(Name, Mask)) continue;
    if (!IsExtractable(Entry) || PassesThroughLink(Root, Name)) return VPINPUT_EXTRACT_UNSAFE_MEMBER;
    if (!IsRegularFile(Entry)) continue;
    ++Files;
    if (A().archive_entry_size_is_set(Entry)) {
      const int64_t Size = A().archive_entry_size(Entry);
      if (Size > Bounds.MaxMemberBytes) return VPINPUT_EXTRACT_TOO_LARGE;
      Declared += std::max<int64_t>(Size, 0);
      if (Declared > Budget) return VPINPUT_EXTRACT_TOO_LARGE;
    }
  }
  if (Damaged || (Mask != QLatin1String("*") && Files == 0)) return 1;
  return 0;
}

// Copies one member's data, counting what it writes against the member's
// bound and the extraction's Budget as it goes (a declared size may lie: the
// copy stops at the bound, whatever the header said). 0 or a
// VPINPUT_EXTRACT_* failure.
int32_t CopyData(archive *From, archive *To, int64_t MaxMemberBytes, int64_t &Budget) {
  const void *Block;
  size_t Size;
  la_int64_t Offset;
  int64_t MemberEnd = 0;
  for (;;) {
    if (Cancelled()) return VPINPUT_EXTRACT_CANCELLED;
    const int Status = A().archive_read_data_block(From, &Block, &Size, &Offset);
    if (Status == ARCHIVE_EOF) return 0;
    if (Status != ARCHIVE_OK && Status != ARCHIVE_WARN) return 1;
    // Blocks may skip holes (sparse members): the end they reach counts.
    if (Offset < 0 || int64_t(Size) > MaxMemberBytes || int64_t(Offset) > MaxMemberBytes - int64_t(Size))
      return VPINPUT_EXTRACT_TOO_LARGE;
    const int64_t End = int64_t(Offset) + int64_t(Size);
    if (End > MemberEnd) {
      Budget -= End - MemberEnd;
      MemberEnd = End;
      if (Budget < 0) return VPINPUT_EXTRACT_TOO_LARGE;
    }
    if (A().archive_write_data_block(To, Block, Size, Offset) < ARCHIVE_OK) return 1;
  }
}

// The files and folders an extraction made, so that a failed one takes them
// all away again: nothing of a refused archive stays on disk.
struct ExtractionLeftovers {
  QStringList Paths;  // in the order they came; removed last first
  QSet<QString> Noted;  // the same paths, so a note costs the same however many came before

  // Notes the folders on the way to Name below Root that are not there yet,
  // and Name itself.
  void NoteMember(const QString &Root, const QString &Name) {
    QString Path = Root;
    for (const QString &Element : Name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
      Path += QLatin1Char('/') + Element;
      if (!Noted.contains(Path) && !QFileInfo::exists(Path)) Note(Path);
    }
    if (!Noted.contains(Path)) Note(Path);
  }
  void Note(const QString &Path) {
    Paths.append(Path);
    Noted.insert(Path);
  }
  void RemoveAll() const {
    for (auto It = Paths.crbegin(); It != Paths.crend(); ++It) {
      const QFileInfo Info(*It);
      if (Info.isDir() && !Info.isSymLink()) QDir().rmdir(*It);  // only when empty
      else QFile::remove(*It);
    }
  }
};

// Pass two: write the members below Root (a canonical folder). 0 or a
// VPINPUT_EXTRACT_* failure, with nothing of the archive left behind.
int32_t WriteMembers(const QString &Archive, const QString &Mask, const QString &Root) {
  ArchiveReader Reader(Archive);
  if (!Reader.Handle) return 1;
  archive *Disk = A().archive_write_disk_new();
  A().archive_write_disk_set_options(Disk, ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                           ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                           ARCHIVE_EXTRACT_TIME);
  const TArchiveBounds &Bounds = ArchiveBoundsFor(Archive);
  int64_t Budget = ExtractionBudget(Archive, Bounds);
  int Members = 0;
  ExtractionLeftovers Leftovers;
  archive_entry *Entry;
  bool Damaged = false;
  int32_t Failure = 0;
  while (Failure == 0 && Reader.Next(Entry, Damaged)) {
    if (Cancelled()) {
      Failure = VPINPUT_EXTRACT_CANCELLED;
      break;
    }
    // Counted again: the archive may have changed since pass one.
    if (++Members > Bounds.MaxMembers) {
      Failure = VPINPUT_EXTRACT_TOO_MANY_MEMBERS;
      break;
    }
    const QString Name = MemberName(Entry);
    if (!IsSelected(Name, Mask)) continue;
    if (!IsExtractable(Entry)) {  // the archive changed since pass one
      Failure = VPINPUT_EXTRACT_UNSAFE_MEMBER;
      break;
    }
    const bool Folder = A().archive_entry_filetype(Entry) == AE_IFDIR;
    Leftovers.NoteMember(Root, Name);
    A().archive_entry_copy_pathname(Entry, QFile::encodeName(Root + QLatin1Char('/') + Name).constData());
    A().archive_entry_set_perm(Entry, Folder ? 0755 : 0644);
    if (A().archive_write_header(Disk, Entry) < ARCHIVE_WARN) Failure = 1;
    if (Failure == 0 && !Folder) Failure = CopyData(Reader.Handle, Disk, Bounds.MaxMemberBytes, Budget);
    if (A().archive_write_finish_entry(Disk) < ARCHIVE_WARN && Failure == 0) Failure = 1;
  }
  if (A().archive_write_close(Disk) != ARCHIVE_OK && Failure == 0) Failure = 1;
  A().archive_write_free(Disk);
  if (Failure == 0 && Damaged) Failure = 1;
  if (Failure != 0 && Cancelled()) Failure = VPINPUT_EXTRACT_CANCELLED;
  if (Failure != 0) Leftovers.RemoveAll();
  return Failure;
}

int32_t Begin() {
  Result.Clear();
  return 0;
}

// What a listing may pass over in all, from the sizes the members declare:
// skipping a member of a compressed archive decompresses it, so an archive
// whose members claim far more than it could honestly pack is refused before
// its decompression costs minutes (a plain archive skips by seeking, and its
// members' sizes add up to about its own).
int64_t ListingBudget(const QString &Archive) {
  const int64_t ArchiveBytes = std::max<int64_t>(QFileInfo(Archive).size(), 0);
  const int64_t Most = std::numeric_limits<int64_t>::max() / MaxRatio;
  return std::max(RatioAllowanceBytes, std::min(ArchiveBytes, Most) * MaxRatio);
}

int32_t ListMembers(const QString &Archive) {
  // Only a regular file is opened: a pipe would hold the open for good.
  if (!QFileInfo(Archive).isFile()) return VPINPUT_EXTRACT_NOT_REGULAR;
  const TArchiveBounds &Bounds = ArchiveBoundsFor(Archive);
  if (ArchiveTooLarge(Archive, Bounds)) return VPINPUT_EXTRACT_TOO_LARGE;
  ArchiveReader Reader(Archive);
  if (!Reader.Handle) return 1;
  const int64_t Budget = ListingBudget(Archive);
  QList<TPlayListBoxItem> Members;
  archive_entry *Entry;
  bool Damaged = false;
  int Count = 0;
  int64_t Declared = 0;
  while (Reader.Next(Entry, Damaged)) {
    if (Cancelled()) return VPINPUT_EXTRACT_CANCELLED;
    if (++Count > Bounds.MaxMembers) return VPINPUT_EXTRACT_TOO_MANY_MEMBERS;
    if (A().archive_entry_size_is_set(Entry)) {
      Declared += std::clamp<int64_t>(A().archive_entry_size(Entry), 0, Budget);
      if (Declared > Budget) return VPINPUT_EXTRACT_TOO_LARGE;
    }
    // Links and names that would leave the extraction folder are not offered.
    if (IsRegularFile(Entry) && IsExtractable(Entry))
      Members.append(NewPlayListBoxItem(MemberName(Entry)));
  }
  if (Damaged) return 1;
  Result.SetRecords(Members);
  return 0;
}

// A failure that came of a cancel says so (the host then shows nothing).
int32_t UnlessCancelled(int32_t Failure) {
  return Failure != 0 && Cancelled() ? int32_t(VPINPUT_EXTRACT_CANCELLED) : Failure;
}

int32_t OpenFile(const char *input_plugin_InputFileName) {
  Result.Clear();
  const int32_t Failure = UnlessCancelled(ListMembers(QString::fromUtf8(input_plugin_InputFileName)));
  if (Failure != 0) Result.Clear();
  return Failure;
}

int32_t ExtractFile(const char *input_plugin_OutputFileName,
                    const char *input_plugin_OutputDirectory) {
  QString Archive, Mask;
  if (!SplitArchiveAndMask(QString::fromUtf8(input_plugin_OutputFileName), Archive, Mask))
    return 1;
  if (!QFileInfo(Archive).isFile()) return VPINPUT_EXTRACT_NOT_REGULAR;
  if (ArchiveTooLarge(Archive, ArchiveBoundsFor(Archive))) return VPINPUT_EXTRACT_TOO_LARGE;
  const QString Folder = QString::fromUtf8(input_plugin_OutputDirectory);
  if (Folder.isEmpty() || !QDir().mkpath(Folder)) return 1;
  // Writing below the resolved folder means no link on the way to it can
  // redirect the members, and the secure flags refuse any link below it.
  const QString Root = QFileInfo(Folder).canonicalFilePath();
  if (Root.isEmpty()) return 1;
  if (const int32_t Failure = CheckMembers(Archive, Mask, Root)) return UnlessCancelled(Failure);
  return UnlessCancelled(WriteMembers(Archive, Mask, Root));
}

void Finish() {
  Result.Clear();
  CancelQuery = nullptr;
  CancelContext = nullptr;
}

Tvpinput_plugin_structure Plugin = {0, nullptr, &Result.Record, &Info,
                                    Begin, OpenFile, ExtractFile, Finish};

}  // namespace

VPINPUT_PLUGIN_EXPORT Tvpinput_plugin_structure *vpinput_Plugin_Interface(void) { return &Plugin; }

VPINPUT_PLUGIN_EXPORT void vpinput_Set_Cancel_Query(Tvpinput_Cancel_Query Query, void *Context) {
  CancelQuery = Query;
  CancelContext = Context;
}
