/*
 * Shared helpers for paths, folder walks, times, texts, artwork, downloads, length-prefixed stream
 * strings and backup copies. Path lookups can match names without regard to letter case. A
 * FolderListingBatch installs a per-thread cache so that each folder is listed once per batch.
 * Folder walks collect files by extension in natural name order, follow links only while they stay
 * under the root, and stop at a limit or on cancel. Downloads use curl into a QSaveFile, either on
 * the calling thread or on a worker thread whose result is queued back to the owning object's
 * thread through Finish.
 */
#include "core/CommonRoutines.h"
#include "core/OwnThreads.h"
#include "core/QueuedCall.h"

#include "core/CurlLibrary.h"
#include "core/CurlTransfer.h"
#include "core/UserPrompts.h"

#include <QCollator>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QHash>
#include <QIODevice>
#include <QMimeData>
#include <QImage>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString ControlValueTexts[ControlValueTextCount];

// The order is the rank used by ArtworkFilesOf and FindArtworkFile, so ".JPG" is preferred. The
// spellings are upper case so IsArtworkFile can compare an upper-cased extension directly; the
// other lookups compare without regard to case.
const char *const ArtworkExtensions[ArtworkExtensionCount] = {".JPG", ".PNG", ".BMP"};

// ---- Paths -------------------------------------------------------------------

bool IsPathDelimiter(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// The listings of one batch of paths (FolderListingBatch), by folder: the
// case-folded name of each entry to its stored spelling, the first listed
// winning as a search through the listing would.
struct TFolderListings {
  // The key is the folder string exactly as passed to FindEntryIgnoringCase. A folder that cannot
  // be read is stored with an empty map, so later lookups in it fail without listing it again.
  QHash<QString, QHash<QString, QString>> ByFolder;
};

namespace {

// Returns the index of the last '/' or '\\', or -1 when there is none, so that callers' "+ 1"
// gives 0. For example, "a\\b/c.mp3" gives 3.
qsizetype LastDelimiter(const QString &path) {
  for (qsizetype i = path.size() - 1; i >= 0; --i)
    if (IsPathDelimiter(path[i])) return i;
  return -1;
}

// Everything up to and including the last delimiter ("" when there is none).
QString FolderWithDelimiter(const QString &path) { return path.left(LastDelimiter(path) + 1); }

// The path without the extension of its file name.
QString WithoutExtension(const QString &path) {
  // For example, "dir/song.mp3" loses ".mp3" and becomes "dir/song". A dot in a folder part such
  // as "my.dir/song" removes nothing, because only the file name is searched for a dot.
  return path.left(path.size() - ExtractFileExtension(path).size());
}

// Adds '/' only when it is missing, so "/" stays "/" and "a" becomes "a/".
QString WithTrailingSlash(const QString &folder) {
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Points to the innermost live FolderListingBatch of this thread, or is null outside any batch, in
// which case every lookup lists the folder again. Because it is thread_local, batches on different
// threads never share a cache.
thread_local TFolderListings *BatchListings = nullptr;
// Counts every listing on all threads, including listings of unreadable folders.
// FolderListingCount reads it, for example to check that a batch lists each folder once.
std::atomic<int64_t> FolderListings{0};

QStringList ListFolder(const QString &folder) {
  ++FolderListings;
  // Hidden and system entries are included, so a case-insensitive match can find them as well.
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The entry of folder whose name equals name without regard to case; the
// exact spelling wins when it exists. Within a batch each folder is listed
// once: many names missing from one big folder would otherwise list it once
// each.
QString FindEntryIgnoringCase(const QString &folder, const QString &name) {
  // A single existence check answers names that are already spelled right, without listing the
  // folder.
  if (QFileInfo::exists(WithTrailingSlash(folder) + name)) return name;
  if (BatchListings) {
    auto found = BatchListings->ByFolder.find(folder);
    if (found == BatchListings->ByFolder.end()) {
      QHash<QString, QString> names;
      for (const QString &entry : ListFolder(folder)) {
        const QString key = entry.toCaseFolded();
        // When several entries fold to the same key (for example "Song.mp3" and "SONG.mp3"), the
        // first one listed is kept, as the linear search below would do.
        if (!names.contains(key)) names.insert(key, entry);
      }
      // insert returns an iterator to the new map, so the lookup below uses the listing that was
      // just made.
      found = BatchListings->ByFolder.insert(folder, std::move(names));
    }
    // A missing name yields an empty QString, which callers treat as "not found".
    return found->value(name.toCaseFolded());
  }
  for (const QString &entry : ListFolder(folder))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
  return QString();
}

}  // namespace

// Stored paths may use backslashes: "Music\\Rock\\a.mp3" becomes "Music/Rock/a.mp3". A path is
// left as it is when it has no backslash or when it exists under that exact name.
QString StoredPathToLocal(const QString &Path) {
  if (!Path.contains(QLatin1Char('\\')) || QFileInfo::exists(Path)) return Path;
  QString local = Path;
  local.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return local;
}

// Gives the whole path when it has no delimiter, and "" when the path ends in one.
QString ExtractFileNameOnly(const QString &Path) { return Path.mid(LastDelimiter(Path) + 1); }

QString ExtractFileExtension(const QString &Path) {
  const QString name = ExtractFileNameOnly(Path);
  // The extension starts at the last dot of the name and includes that dot: "a.tar.gz" gives
  // ".gz", ".hidden" gives ".hidden", and "README" gives "".
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot);
}

// Batches nest: the outer cache is saved here and restored by the destructor. Each batch must
// therefore be destroyed on the thread that created it, innermost first.
FolderListingBatch::FolderListingBatch() : Outer(BatchListings), Listings(new TFolderListings) {
  BatchListings = Listings;
}

FolderListingBatch::~FolderListingBatch() {
  BatchListings = Outer;
  delete Listings;
}

int64_t FolderListingCount() { return FolderListings.load(); }

// Replaces each element of the cleaned path with the spelling stored on disk, one folder at a
// time. For example, "/home/USER/Music/x.MP3" with stored names "user" and "x.mp3" gives
// "/home/user/Music/x.mp3". When "Music" is missing, the result is "/home/user", the deepest part
// that exists.
QString ExpandPathToRealNames(const QString &Path) {
  const QString clean = QDir::cleanPath(StoredPathToLocal(Path));
  const QStringList elements = clean.split(QLatin1Char('/'));
  // The first element (the root of an absolute path) is taken as given.
  QString result = clean.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : elements.value(0);
  for (qsizetype i = 1; i < elements.size(); ++i) {
    if (elements[i].isEmpty()) continue;
    // An empty result stands for the current folder.
    const QString found = FindEntryIgnoringCase(result.isEmpty() ? QStringLiteral(".") : result, elements[i]);
    if (found.isEmpty()) break;  // the deepest existing folder stands
    result = WithTrailingSlash(result) + found;
  }
  // A trailing '/' is removed except from the root "/" itself.
  if (result.size() > 1 && result.endsWith(QLatin1Char('/'))) result.chop(1);
  return result;
}

bool IsRegularFile(const QString &Path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts as one. An empty path returns false
  // without calling stat.
  return !Path.isEmpty() && ::stat(QFile::encodeName(Path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString NotRegularFileText(const QString &What, const QString &Path) {
  struct stat st {};
  // Missing paths, regular files and folders get "" here; only special files get a message. For
  // example, a FIFO gives "... is a named pipe, not a regular file: it was not opened."
  if (Path.isEmpty() || ::stat(QFile::encodeName(Path).constData(), &st) != 0 || S_ISREG(st.st_mode) ||
      S_ISDIR(st.st_mode))
    return QString();
  QString kind = QStringLiteral("not a regular file");
  if (S_ISFIFO(st.st_mode)) kind = QStringLiteral("a named pipe, not a regular file");
  else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) kind = QStringLiteral("a device, not a regular file");
  else if (S_ISSOCK(st.st_mode)) kind = QStringLiteral("a socket, not a regular file");
  return QStringLiteral("The %1 %2 is %3: it was not opened.").arg(What, Path, kind);
}

QString TooBigFileText(const QString &What, const QString &Path, qint64 Size, qint64 MaxBytes,
                       const QString &Kind) {
  // Sizes are in MiB (1 << 20 bytes).
  const double mb = double(Size) / (1 << 20);
  const double maxMb = double(MaxBytes) / (1 << 20);
  // "4.0 MB, larger than the 4 MB" would read as a contradiction.
  const QString size = QString::number(mb, 'f', 1).toDouble() > maxMb
                           ? QStringLiteral("%1 MB").arg(mb, 0, 'f', 1)
                           : QStringLiteral("%1 bytes").arg(Size);
  return QStringLiteral("The %1 %2 was not read: it is %3, larger than the %4 MB %5 may be.")
      .arg(What, Path, size, QString::number(maxMb, 'g', 6), Kind);
}

// Packs the modification time into bit fields: year since 1980 in bits 25 to 31, month in 21 to
// 24, day in 16 to 20, hour in 11 to 15, minute in 5 to 10, and seconds / 2 in 0 to 4. For
// example, 2024-03-15 10:30:46 gives year 44, month 3, day 15, hour 10, minute 30 and 23. Returns
// -1 when no file is found.
int32_t GetFileDateByName(const QString &FileName) {
  QFileInfo info(FileName);
  // A stored path with the wrong letter case is retried under the spelling found on disk.
  if (!info.isFile()) info = QFileInfo(ExpandPathToRealNames(FileName));
  if (!info.isFile()) return -1;
  const QDateTime time = info.lastModified();
  const QDate date = time.date();
  // The packed format covers the years 1980 to 2107.
  if (date.year() < 1980) return (1 << 21) | (1 << 16);
  // Later years are clamped to 127, the largest 7-bit value; the month, day and time are kept.
  const int year = qMin(date.year(), 2107) - 1980;
  const QTime t = time.time();
  const uint32_t packed = (uint32_t(year) << 25) | (uint32_t(date.month()) << 21) |
                          (uint32_t(date.day()) << 16) | (uint32_t(t.hour()) << 11) |
                          (uint32_t(t.minute()) << 5) | uint32_t(t.second() / 2);
  return int32_t(packed);
}

bool OpenFolderOfPath(const QString &Path) {
  // Both delimiters count, so "a\\b\\c.mp3" gives "a\\b\\", which becomes "a/b/". A bare file name
  // gives "", and nothing is opened.
  const QString folder = StoredPathToLocal(FolderWithDelimiter(Path));
  if (folder.isEmpty()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool OpenWebAddress(const QString &Address) {
  const QUrl url(Address.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                         scheme != QLatin1String("mailto")))
    return false;
  return QDesktopServices::openUrl(url);
}

// ---- Folder scans --------------------------------------------------------------

QLocale TextOrderLocale() {
  const QLocale Locale;
  // The C locale is replaced by US English for text order.
  return Locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : Locale;
}

namespace {
// The collator ignores case and compares digit runs as numbers, so "Track 2" sorts before "Track
// 10", and "a" and "A" tie.
QCollator NaturalCollator() {
  QCollator Collator(TextOrderLocale());
  Collator.setCaseSensitivity(Qt::CaseInsensitive);
  Collator.setNumericMode(true);
  return Collator;
}

// A folder waiting to be listed: its name as the walk reached it and its real path.
struct TWalkFolder {
  // Path keeps the names as the walk reached them, link names included; Real is the resolved path
  // used to open the folder and to find repeats.
  QString Path;  // with a trailing "/"
  QByteArray Real;
};

// A DVD's VIDEO_TS folder (named so in capitals) stands for the whole disc.
bool IsVideoTsFolder(const QString &Dir) {
  const QString marker = QStringLiteral("VIDEO_TS/");
  const qsizetype at = Dir.indexOf(marker);
  // The marker search is case-sensitive, and the marker must be the last element: "/dvd/VIDEO_TS/"
  // is true, while "/dvd/VIDEO_TS/extra/" is false.
  return (at >= 0 ? Dir.mid(at) : Dir).toUpper() == marker;
}

bool InsideRealFolder(const QByteArray &Path, const QByteArray &Root) {
  // The '/' check keeps "/music2" out of "/music". Path.at(Root.size()) stays in range because a
  // Path of Root's length that starts with Root is equal to it and is accepted first.
  return Path == Root || Root == "/" || (Path.startsWith(Root) && Path.at(Root.size()) == '/');
}

QByteArray RealPath(const QByteArray &Path) {
  // With a null buffer, realpath allocates the result with malloc, so it is freed here. Missing or
  // dangling paths give an empty result.
  char *real = ::realpath(Path.constData(), nullptr);
  if (!real) return QByteArray();
  QByteArray result(real);
  std::free(real);
  return result;
}
}  // namespace

void SortNamesNaturally(QStringList &Names) {
  const QCollator Collator = NaturalCollator();
  // The sort is stable, so names the collator finds equal keep their given order.
  std::stable_sort(Names.begin(), Names.end(),
                   [&Collator](const QString &A, const QString &B) { return Collator.compare(A, B) < 0; });
}

// Collects regular files whose extension matches one of Extensions, in any letter case, walking
// depth first in natural name order. A file is added before the limit check, so a walk that
// becomes Full holds Limit + 1 files: with Limit 3, the fourth file sets Full. Cancel is checked
// before each folder is opened.
TFolderWalk WalkFolderForExtensions(const QString &Folder, const QStringList &Extensions, bool Recurse,
                                    qsizetype Limit, const std::atomic<bool> *Cancel) {
  TFolderWalk walk;
  // Repeated extensions such as ".mp3" and ".MP3" map to the first index; the later group stays
  // empty.
  QHash<QString, int> groupOf;  // the first of equal extensions takes the file
  for (int i = 0; i < Extensions.size(); ++i)
    if (!groupOf.contains(Extensions[i].toUpper())) groupOf.insert(Extensions[i].toUpper(), i);
  std::vector<QStringList> groups(size_t(Extensions.size()));
  const QString root = StoredPathToLocal(Folder);
  const QByteArray rootReal = RealPath(QFile::encodeName(root));
  // An empty or unresolvable root returns an empty walk with no flag set.
  if (root.isEmpty() || rootReal.isEmpty()) return walk;
  const QCollator collator = NaturalCollator();
  const auto byName = [&collator](const auto &A, const auto &B) { return collator.compare(A.first, B.first) < 0; };
  QSet<QByteArray> visited;
  std::vector<TWalkFolder> stack{{WithTrailingSlash(root), rootReal}};
  qsizetype found = 0;
  // The loop ends when the stack is empty, when the walk is Full, or on cancel.
  while (!stack.empty() && !walk.Full) {
    if (Cancel && Cancel->load()) {
      walk.Cancelled = true;
      break;
    }
    const TWalkFolder folder = std::move(stack.back());
    stack.pop_back();
    // Links can make a folder its own descendant; each real folder is listed once.
    if (visited.contains(folder.Real)) continue;
    visited.insert(folder.Real);
    DIR *dir = ::opendir(folder.Real.constData());
    // Unreadable folders are skipped and not counted in FoldersListed.
    if (!dir) continue;
    ++walk.FoldersListed;
    std::vector<std::pair<QString, int>> files;                // name, group
    std::vector<std::pair<QString, QByteArray>> subFolders;  // name, real path
    bool holdsVideoTsIfo = false;
    while (const dirent *entry = ::readdir(dir)) {
      const char *name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      // d_type is only a hint; DT_UNKNOWN and links are resolved with fstatat below.
      bool isFile = entry->d_type == DT_REG, isFolder = entry->d_type == DT_DIR;
      bool isLink = entry->d_type == DT_LNK;
      if (entry->d_type == DT_UNKNOWN || isLink) {
        struct stat st {};
        // The first call does not follow links and tells whether the entry is one; the second
        // follows the link to learn the type of its target.
        if (::fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        isLink = S_ISLNK(st.st_mode);
        if (isLink && ::fstatat(dirfd(dir), name, &st, 0) != 0) continue;  // a dangling link
        isFile = S_ISREG(st.st_mode);
        isFolder = S_ISDIR(st.st_mode);
      }
      const QString qname = QFile::decodeName(name);
      // Recorded for every entry, whatever its type.
      if (qname.compare(QLatin1String("VIDEO_TS.IFO"), Qt::CaseInsensitive) == 0) holdsVideoTsIfo = true;
      if (isFile) {
        const auto group = groupOf.constFind(ExtractFileExtension(qname).toUpper());
        if (group != groupOf.constEnd()) files.emplace_back(qname, *group);
      } else if (isFolder && Recurse) {
        // The real path is built on the parent's resolved path, without a doubled '/' below the
        // root.
        QByteArray real = folder.Real == "/" ? "/" + QByteArray(name) : folder.Real + '/' + name;
        if (isLink) {
          // Only links are resolved and checked. A link whose target leaves the root's real folder
          // (a link to "/", for example) is skipped, so the walk stays under Folder. Plain
          // subfolders are already inside.
          real = RealPath(real);
          if (real.isEmpty() || !InsideRealFolder(real, rootReal)) continue;
        }
        subFolders.emplace_back(qname, std::move(real));
      }
    }
    ::closedir(dir);
    // A VIDEO_TS folder holding VIDEO_TS.IFO contributes only that file for the disc; its other
    // matching files are dropped, but its subfolders are still walked.
    const bool videoTs = holdsVideoTsIfo && IsVideoTsFolder(folder.Path);
    std::stable_sort(files.begin(), files.end(), byName);
    for (const auto &[name, group] : files) {
      if (videoTs && name.compare(QLatin1String("VIDEO_TS.IFO"), Qt::CaseInsensitive) != 0) continue;
      // Listed under the spelling the walk reached, not the resolved path.
      groups[size_t(group)] << folder.Path + name;
      if (++found > Limit) {
        walk.Full = true;
        break;
      }
    }
    // Pushed last first: the first in name order is listed next, depth first.
    std::stable_sort(subFolders.begin(), subFolders.end(), byName);
    for (auto sub = subFolders.rbegin(); sub != subFolders.rend(); ++sub)
      stack.push_back({folder.Path + sub->first + QLatin1Char('/'), std::move(sub->second)});
  }
  // Groups follow the order of Extensions: {".mp3", ".ogg"} gives every .mp3 in the tree first,
  // then every .ogg.
  for (QStringList &group : groups) walk.Files += group;
  return walk;
}

void AddFolderFilesToList(const QString &Folder, const QString &Mask, QStringList &Strings) {
  // Only the mask's extension is used: "*.mp3" gives ".mp3", while "*" gives "", which matches
  // only files without an extension. Strings is appended to, not cleared.
  Strings += WalkFolderForExtensions(Folder, {ExtractFileExtension(Mask)}, false).Files;
}

void AddFolderFilesToListRecursive(const QString &Folder, const QString &Mask, QStringList &Strings) {
  // Same as above, but subfolders are included; links leading outside Folder are not followed.
  Strings += WalkFolderForExtensions(Folder, {ExtractFileExtension(Mask)}, true).Files;
}

// ---- Times -------------------------------------------------------------------

void SecondsToMinutesSeconds(int64_t Seconds, int32_t &Minutes, int32_t &Secs) {
  // Negative input gives 0:00; 125 gives 2 and 5.
  if (Seconds < 0) {
    Minutes = 0;
    Secs = 0;
    return;
  }
  Minutes = int32_t(Seconds / 60);
  Secs = int32_t(Seconds % 60);
}

void MinutesSecondsToSeconds(int32_t Minutes, int32_t Secs, int64_t &Seconds) {
  // A negative part gives 0. The 64-bit product keeps large minute counts from overflowing.
  Seconds = (Minutes < 0 || Secs < 0) ? 0 : int64_t(Minutes) * 60 + Secs;
}

// ---- Texts -------------------------------------------------------------------

void ReplaceAllText(QString &Text, const QString &Find, const QString &Replace, bool CaseSensitive) {
  // An empty Find would match at every position, so nothing is done. For example, "aaa" with "a"
  // replaced by "aa" gives "aaaaaa".
  if (Find.isEmpty()) return;
  // One pass from left to right: QString::replace goes on after each inserted
  // replacement, so text that came from Replace is never searched again.
  Text.replace(Find, Replace, CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// The prefix is matched at the start of Line in any letter case. For "TITLE=Song;rest" with
// "TITLE=" and ';', Value becomes "Song" and Line becomes "rest". Without a terminator the result
// is true, Value is "" and Line is unchanged. Without the prefix the result is false.
bool CutTaggedValueFromLine(QString &Line, const QString &Prefix, QChar Terminator, QString &Value) {
  Value.clear();
  if (!Line.startsWith(Prefix, Qt::CaseInsensitive)) return false;
  const qsizetype end = Line.indexOf(Terminator, Prefix.size());
  if (end < 0) return true;
  Value = Line.mid(Prefix.size(), end - Prefix.size());
  Line.remove(0, end + 1);
  return true;
}

bool IsUrl(const QString &Name) {
  // Only the prefix is checked, in any letter case; the rest is not validated.
  static const char *const schemes[] = {"http://", "https://", "ftp://", "mms://"};
  for (const char *scheme : schemes)
    if (Name.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return true;
  return false;
}

namespace {
// Trims a part of a name; the first letter a to z is upper-cased.
QString NamePart(const QString &part, const QString &whenEmpty) {
  // An empty part gives whenEmpty; a part of only spaces trims to "" and returns "". Only ASCII a
  // to z is upper-cased.
  if (part.isEmpty()) return whenEmpty;
  QString text = part.trimmed();
  if (!text.isEmpty() && text[0] >= QLatin1Char('a') && text[0] <= QLatin1Char('z'))
    text[0] = text[0].toUpper();
  return text;
}
}  // namespace

void SplitArtistAndTitleFromFileName(const QString &FileName, QString &Artist, QString &Title) {
  const QString name = WithoutExtension(ExtractFileNameOnly(FileName));
  // The name is split at the first '-': "artist - song title.mp3" gives "Artist" and "Song title".
  // A name without a dash keeps all of it as the title, under "Unknown Artist".
  const qsizetype dash = name.indexOf(QLatin1Char('-'));
  Artist = NamePart(dash < 0 ? QString() : name.left(dash), QStringLiteral("Unknown Artist"));
  Title = NamePart(dash < 0 ? name : name.mid(dash + 1), QStringLiteral("Untitled"));
}

QByteArray StringToPChar(const QString &Text) { return Text.toUtf8(); }

std::u16string StringToWidePChar(const QString &Text) { return Text.toStdU16String(); }

QString DecodeFileText(const QByteArray &Bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  // Any invalid UTF-8 byte makes the whole text fall back to Windows-1252, or to Latin-1 when that
  // codec is not available.
  const QString text = utf8.decode(Bytes);
  if (!utf8.hasError()) return text;
  QStringDecoder cp1252("windows-1252");
  if (cp1252.isValid()) return cp1252.decode(Bytes);
  return QString::fromLatin1(Bytes);
}

// ---- Artwork -----------------------------------------------------------------

namespace {
// Set through SetArtworkPictureLoader. While it is null, LoadArtworkPicture only reports whether a
// file was found.
ArtworkPictureLoader PictureLoader = nullptr;

// Artist and album come from tags: no delimiter in them may lead the name out
// of the file's folder.
QString ArtworkNamePart(const QString &text) {
  QString part = text;
  for (QChar &c : part)
    if (IsPathDelimiter(c) || c == QChar(0)) c = QLatin1Char('_');
  return part;
}
}  // namespace

QString BuildArtworkBaseName(const QString &FileName, const QString &Artist, const QString &Album) {
  // With both tags, "/m/a.mp3", "X" and "Y" give "/m/X - Y". When either tag is empty, the result
  // is "/m/a".
  if (!Artist.isEmpty() && !Album.isEmpty())
    return FolderWithDelimiter(FileName) + ArtworkNamePart(Artist) + QStringLiteral(" - ") +
           ArtworkNamePart(Album);
  return WithoutExtension(FileName);
}

namespace {
// The artwork files of Base in its folder, each with the rank of its
// extension (0 ".jpg", 1 ".png", 2 ".bmp"); extensions match in any letter
// case, as camera pictures end in ".JPG". The lower-case spelling comes first
// within a rank. Only extensions of rank MaxRank or below are listed.
QList<QPair<int, QString>> ArtworkFilesOf(const QString &Base, int MaxRank) {
  QList<QPair<int, QString>> found;
  const QFileInfo baseInfo(Base);
  const QString stem = baseInfo.fileName();
  // The stem is matched with case; only the 4-character extension after it may vary in case.
  if (stem.isEmpty()) return found;
  QDirIterator it(baseInfo.path(), QDir::Files | QDir::Hidden);
  while (it.hasNext()) {
    it.next();
    const QString name = it.fileName();
    // Every artwork extension, dot included, is 4 characters, so "X - Y.jpeg" and similar names
    // are passed over.
    if (name.size() != stem.size() + 4 || !name.startsWith(stem)) continue;
    const QString extension = name.mid(stem.size());
    for (int rank = 0; rank <= MaxRank && rank < ArtworkExtensionCount; ++rank)
      if (extension.compare(QLatin1String(ArtworkExtensions[rank]), Qt::CaseInsensitive) == 0)
        found.append({rank, it.filePath()});
  }
  std::sort(found.begin(), found.end(), [](const QPair<int, QString> &a, const QPair<int, QString> &b) {
    if (a.first != b.first) return a.first < b.first;
    // right(4) is the extension, so "X.jpg" sorts before "X.JPG" within rank 0.
    const bool aLower = a.second.right(4) == a.second.right(4).toLower();
    const bool bLower = b.second.right(4) == b.second.right(4).toLower();
    if (aLower != bLower) return aLower;
    return a.second < b.second;
  });
  return found;
}
}  // namespace

QString FindArtworkFile(const QString &FileName, const QString &Artist, const QString &Album) {
  const QString base = StoredPathToLocal(BuildArtworkBaseName(FileName, Artist, Album));
  // The spelling the program writes answers without reading the folder.
  const QString first = base + QString::fromLatin1(ArtworkExtensions[0]).toLower();
  // The lower-case ".jpg" spelling that the program writes is tried first, without listing the
  // folder.
  if (QFileInfo(first).isFile()) return first;
  // Otherwise the best rank wins: with "X.PNG" and "X.JPG" present, "X.JPG" is chosen.
  const QList<QPair<int, QString>> found = ArtworkFilesOf(base, ArtworkExtensionCount - 1);
  return found.isEmpty() ? QString() : found.first().second;
}

// Returns every case spelling of one artwork extension for Base, for example "X.jpg" and "X.JPG"
// for ".jpg". An extension that is not in the table gives an empty list.
QStringList ArtworkFilesWithExtension(const QString &Base, const QString &Extension) {
  QStringList files;
  for (int rank = 0; rank < ArtworkExtensionCount; ++rank) {
    if (Extension.compare(QLatin1String(ArtworkExtensions[rank]), Qt::CaseInsensitive) != 0) continue;
    for (const QPair<int, QString> &file : ArtworkFilesOf(Base, rank))
      if (file.first == rank) files << file.second;
  }
  return files;
}

bool IsArtworkFile(const QString &FileName) {
  const QString extension = ExtractFileExtension(FileName).toUpper();
  // The table is upper case, so any spelling matches once upper-cased.
  for (const char *known : ArtworkExtensions)
    if (extension == QLatin1String(known)) return true;
  return false;
}

void SetArtworkPictureLoader(ArtworkPictureLoader Loader) { PictureLoader = Loader; }

// The result says whether artwork was found beside the file, not whether a picture loaded.
// FallbackName is tried only when none was found. Picture stays as it was when there is no loader,
// the loader fails, or it gives a null image.
bool LoadArtworkPicture(const QString &FileName, const QString &Artist, const QString &Album,
                        QImage &Picture, const QString &FallbackName) {
  QString chosen = FindArtworkFile(FileName, Artist, Album);
  const bool found = !chosen.isEmpty();
  if (!found) chosen = FallbackName;
  if (!chosen.isEmpty() && PictureLoader) {
    QImage loaded;
    if (PictureLoader(chosen, loaded) && !loaded.isNull()) Picture = loaded;
  }
  return found;
}

// ---- Download ----------------------------------------------------------------

namespace {
// Shared between FetchInto and WriteDownloadedBytes through CURLOPT_WRITEDATA.
struct DownloadTarget {
  QSaveFile *file;
  int64_t written;
  int64_t maxBytes;
  bool tooLarge;
};

size_t WriteDownloadedBytes(char *data, size_t size, size_t count, void *userData) {
  auto *target = static_cast<DownloadTarget *>(userData);
  const size_t bytes = size * count;
  // With maxBytes 1000, 900 bytes written and a 200-byte chunk, 1100 exceeds the limit; the
  // transfer stops and none of the chunk is written.
  if (target->written + int64_t(bytes) > target->maxBytes) {
    target->tooLarge = true;
    return 0;  // makes curl stop with a write error
  }
  // A short write to the file, for example on a full disk, also stops the transfer.
  if (target->file->write(data, qint64(bytes)) != qint64(bytes)) return 0;
  target->written += int64_t(bytes);
  return bytes;
}

bool IsHttpUrl(const QString &url) {
  return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// One GET into file; true only for a complete transfer with a success status.
// Failure says why only when the network library itself is missing.
bool FetchInto(const QByteArray &url, QSaveFile &file, const DownloadLimits &limits, QString &failure,
               const std::atomic<bool> *cancel = nullptr) {
  const TCurlApi *api = CurlApi(&failure);
  if (!api) return false;
  CURL *curl = api->curl_easy_init();
  if (!curl) return false;
  DownloadTarget target{&file, 0, limits.MaxBytes, false};
  api->curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  // Both the first request and any redirect are limited to http and https.
  api->curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  api->curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api->curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  api->curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  api->curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.ConnectTimeoutSeconds);
  api->curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.TotalTimeoutSeconds);
  // The download may run on a worker thread, so curl is told not to use signals.
  api->curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api->curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);  // HTTP status >= 400 is a failure
  // curl is also given the limit, so a body whose announced size is too large can fail before any
  // bytes arrive.
  api->curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.MaxBytes));
  api->curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteDownloadedBytes);
  api->curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
  // When no cancel flag is given, a local flag that stays false is passed, so PerformCancellable
  // always gets one.
  const std::atomic<bool> neverCancelled{false};
  const CURLcode result = PerformCancellable(*api, curl, cancel ? *cancel : neverCancelled);
  api->curl_easy_cleanup(curl);
  return result == CURLE_OK && !target.tooLarge;
}
}  // namespace

namespace {
// The body goes to a temporary file that replaces FileName only when the
// whole transfer succeeded. Runs on any thread: it shows nothing.
bool FetchToFile(const QString &Url, const QString &FileName, const DownloadLimits &Limits, QString &Failure,
                 const std::atomic<bool> *Cancel) {
  // QSaveFile writes to a temporary file; commit puts it in place of FileName.
  QSaveFile file(FileName);
  bool ok = file.open(QIODevice::WriteOnly);
  // toEncoded percent-encodes characters such as spaces before curl gets the address.
  if (ok) ok = FetchInto(QUrl(Url).toEncoded(), file, Limits, Failure, Cancel);
  if (ok) ok = file.commit();
  else file.cancelWriting();
  return ok;
}

void ShowDownloadFailure(const QString &Url, const QString &Failure) {
  QString text = QStringLiteral("Failed to get file from ") + Url;
  // The reason goes on a second line only when FetchInto gave one.
  if (!Failure.isEmpty()) text += '\n' + Failure;
  ShowError(text);
}
}  // namespace

// Runs on the calling thread until the transfer ends. Addresses other than http and https, such as
// the ftp and mms ones IsUrl accepts, return false with no message.
bool DownloadUrlToFile(const QString &Url, const QString &FileName, const DownloadLimits &Limits) {
  if (!IsUrl(Url) || !IsHttpUrl(Url)) return false;
  QString failure;
  const bool ok = FetchToFile(Url, FileName, Limits, failure, nullptr);
  if (!ok) ShowDownloadFailure(Url, failure);
  return ok;
}

// Cancelling joins the worker, whose closure holds this, so the worker never outlives the object.
TBackgroundDownload::~TBackgroundDownload() { Cancel(); }

bool TBackgroundDownload::Start(const QString &Url, const QString &FileName, TFinished Finished,
                                const DownloadLimits &Limits) {
  // Returns false without starting anything while Running() holds or for an address other than
  // http or https.
  if (Running() || !IsUrl(Url) || !IsHttpUrl(Url)) return false;
  CancelRequested_ = false;
  Ok_ = false;
  Failure_.clear();
  Url_ = Url;
  Finished_ = std::move(Finished);
  // Each start gets a new number. The queued Finish carries it, so a completion from an earlier
  // run is ignored.
  const unsigned run = ++Run_;
  // The closure copies Url, FileName and Limits. The worker writes only Ok_ and Failure_, which
  // are read after the join in Finish.
  Worker_ = std::thread([this, run, Url, FileName, Limits] {
    NameOwnThread("vm5-download");
    Ok_ = FetchToFile(Url, FileName, Limits, Failure_, &CancelRequested_);
    // Queued to this object's thread; dropped when the object is gone first.
    QueueCall(this, [this, run] { Finish(run); });
  });
  return true;
}

// Sets the flag that makes the transfer stop and blocks until the worker returns, then drops the
// callback so it is never called. The Finish that is still queued then finds nothing to join.
void TBackgroundDownload::Cancel() {
  if (!Worker_.joinable()) return;
  CancelRequested_ = true;
  Worker_.join();
  Finished_ = nullptr;
}

void TBackgroundDownload::Finish(unsigned Run) {
  // A cancelled transfer, or one an earlier Cancel already joined: nothing to say.
  if (Run != Run_ || !Worker_.joinable()) return;
  // Joining first makes the worker's writes to Ok_ and Failure_ visible here. The worker has
  // already queued this call, so the join returns promptly.
  Worker_.join();
  // The callback is moved out and cleared first, so it may call Start again without its own
  // Finished_ being replaced while it runs.
  TFinished finished = std::move(Finished_);
  Finished_ = nullptr;
  if (!Ok_) ShowDownloadFailure(Url_, Failure_);
  if (finished) finished(Ok_);
}

// ---- Streams -----------------------------------------------------------------

bool WriteStringToStream(QIODevice &Stream, const QString &Text) {
  // The format is a 4-byte little-endian length followed by UTF-8 bytes: "hé" is written as 03 00
  // 00 00 68 C3 A9.
  const QByteArray bytes = Text.toUtf8();
  const qint32 length = qToLittleEndian(qint32(bytes.size()));
  if (Stream.write(reinterpret_cast<const char *>(&length), sizeof length) != sizeof length) return false;
  // An empty string writes only the zero length.
  return bytes.isEmpty() || Stream.write(bytes) == bytes.size();
}

bool ReadStringFromStream(QIODevice &Stream, QString &Text) {
  Text.clear();
  qint32 length = 0;
  // A short read fails and leaves Text empty.
  if (Stream.read(reinterpret_cast<char *>(&length), sizeof length) != sizeof length) return false;
  length = qFromLittleEndian(length);
  if (length < 0) return false;
  // On a seekable device, a length that goes past the end is rejected before any read.
  if (!Stream.isSequential() && length > Stream.size() - Stream.pos()) return false;
  // Read in pieces so a damaged length on a pipe cannot make us allocate
  // more than what really arrives.
  QByteArray bytes;
  while (bytes.size() < length) {
    const QByteArray piece = Stream.read(qMin<qint64>(length - bytes.size(), 64 * 1024));
    if (piece.isEmpty()) return false;
    bytes += piece;
  }
  // Bytes that are not valid UTF-8 fall back to Windows-1252, as in DecodeFileText.
  Text = DecodeFileText(bytes);
  return true;
}

// ---- Windows -----------------------------------------------------------------

void SetFormBounds(QWidget *Control, int Left, int Top, int Width, int Height) {
  if (Control) Control->setGeometry(Left, Top, Width, Height);
}

bool StartFormMoveDrag(QWidget *Form) {
  QWindow *window = Form ? Form->windowHandle() : nullptr;
  // Returns false when the form is null or has no native window yet, or when the platform refuses
  // the move.
  return window && window->startSystemMove();
}

bool StartFormResizeDrag(QWidget *Form) {
  QWindow *window = Form ? Form->windowHandle() : nullptr;
  // The resize is dragged from the bottom-right corner.
  return window && window->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
}

void ApplyScreenSaverState() {
  // Kept and shown by the preferences only: the option changes nothing.
}

QString UnusedBackupFileName(const QString &FileName) {
  // An older backup is never replaced: it may hold what the newer one lacks.
  QString name = FileName + QStringLiteral(".bak");
  // The names tried are "x.bak", "x.bak2", "x.bak3" and so on; the first one that does not exist
  // is returned.
  for (int n = 2; QFileInfo::exists(name); ++n) name = FileName + QStringLiteral(".bak%1").arg(n);
  return name;
}

namespace {
bool SameFileBytes(const QString &First, const QString &Second) {
  QFile a(First), b(Second);
  // Files of different sizes, or files that cannot be opened, count as different.
  if (a.size() != b.size() || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) return false;
  constexpr qint64 Chunk = 1 << 20;
  for (;;) {
    const QByteArray x = a.read(Chunk);
    const QByteArray y = b.read(Chunk);
    if (x != y) return false;
    // Both reads empty means both files ended together; a read error counts as different.
    if (x.isEmpty()) return a.error() == QFileDevice::NoError && b.error() == QFileDevice::NoError;
  }
}

// Two names of one file (a backup made as a link): the same bytes, unread.
bool SameFile(const QString &First, const QString &Second) {
  // The same device and inode means the same file: one path twice, or a hard link.
  struct stat a {}, b {};
  return ::stat(QFile::encodeName(First).constData(), &a) == 0 &&
         ::stat(QFile::encodeName(Second).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

QString BackupHoldingSameBytes(const QString &FileName) {
  const qint64 size = QFileInfo(FileName).size();
  QString name = FileName + QStringLiteral(".bak");
  // Backups are checked in the order UnusedBackupFileName creates them, stopping at the first
  // missing name. The cheap size comparison comes before any bytes are read.
  for (int n = 2; QFileInfo::exists(name); ++n) {
    if (SameFile(FileName, name)) return name;
    if (QFileInfo(name).size() == size && SameFileBytes(FileName, name)) return name;
    name = FileName + QStringLiteral(".bak%1").arg(n);
  }
  return QString();
}

bool KeepDamagedFileCopy(const QString &FileName, QString &Backup, bool *AlreadyKept) {
  // An existing backup with the same bytes is reused instead of making another copy; AlreadyKept
  // tells the caller which happened.
  Backup = BackupHoldingSameBytes(FileName);
  if (AlreadyKept) *AlreadyKept = !Backup.isEmpty();
  if (!Backup.isEmpty()) return true;
  Backup = UnusedBackupFileName(FileName);
  // A small file is copied. A large one (a damaged library or playlist can
  // be hundreds of MB) gets a second name for its bytes instead, which costs
  // nothing and keeps them: the program replaces its files whole, by a
  // rename, never in place.
  if (QFileInfo(FileName).size() > MaxOwnTextFileBytes &&
      ::link(QFile::encodeName(FileName).constData(), QFile::encodeName(Backup).constData()) == 0)
    return true;
  return QFile::copy(FileName, Backup);
}

// Returns true whenever the file is over MaxBytes, even when the rename fails; Message explains
// which happened. Returns false for a missing file or one within the limit, leaving Message
// untouched. Sizes are whole MiB rounded down, so 150.9 MiB shows as "150", grouped the English
// way, as in "1,024".
bool SetAsideOversizedOwnFile(const QString &FileName, qint64 MaxBytes, const QString &What, QString &Message,
                              QString *MovedTo) {
  const QFileInfo info(FileName);
  if (!info.isFile() || info.size() <= MaxBytes) return false;
  const QString backup = UnusedBackupFileName(FileName);
  const QLocale english(QLocale::English);
  const QString text = QStringLiteral("The %1 file %2 is %3 MB, far larger than the program ever writes it (at most %4 MB), "
                                      "so it is not read.\n")
                           .arg(What, FileName, english.toString(info.size() >> 20), english.toString(MaxBytes >> 20));
  const bool moved = QFile::rename(FileName, backup);
  if (MovedTo) *MovedTo = moved ? backup : QString();
  Message = text + (moved ? QStringLiteral("It is moved aside as %1.").arg(backup)
                          : QStringLiteral("It could not be moved aside to %1, so it is left as it is.").arg(backup));
  return true;
}

QStringList DroppedFileNames(const QMimeData *Data) {
  QStringList names;
  if (!Data) return names;
  // Only local file addresses are kept; web links are skipped, and null data gives an empty list.
  for (const QUrl &url : Data->urls())
    if (url.isLocalFile()) names.append(url.toLocalFile());
  return names;
}
