#pragma once
// Small routines shared by every part of the player: folder scans, path,
// time and text conversions, URL test, artist and title from a file name,
// artwork file names, HTTP download, length-prefixed strings in streams,
// opening folders and web addresses, and window move and resize drags.
// Paths use "/" inside the program; "\" written by older files is still read
// as a folder delimiter where a routine takes a stored name apart.
#include <QByteArray>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <thread>

class QMimeData;
#include <string>

class QIODevice;
class QImage;
class QWidget;

// ---- Shared display texts ------------------------------------------------

// Display texts of the 17 sliders: volume, pan, pitch, seek position, tempo,
// rate, preamp and the ten equalizer bands. Written and read on the main thread.
constexpr int ControlValueTextCount = 17;
extern QString ControlValueTexts[ControlValueTextCount];

// ---- Folder scans ----------------------------------------------------------

// What one walk of a folder tree found.
struct TFolderWalk {
  QStringList Files;      // full names, grouped as WalkFolderForExtensions says
  int FoldersListed = 0;  // directory reads
  bool Cancelled = false;
  bool Full = false;  // stopped once more than the limit of files were found
};
// One walk of Folder (and, with Recurse, of every folder below it, depth
// first, sub-folders in name order) that lists each real folder once and
// takes the regular files, or links to them, whose extension is one of
// Extensions (with the dot, any letter case). The files come grouped by
// extension in the order of Extensions; within a group in walk order, a
// folder's files in name order (SortNamesNaturally). A DVD's VIDEO_TS folder
// gives only its VIDEO_TS.IFO file. A link to a folder is followed only into
// a folder inside Folder (compared as real paths), so a link to a parent, to
// elsewhere or in a loop adds nothing twice and nothing from outside. Stops
// before the next folder once Cancel is set, and once more than Limit files
// are found. Touches nothing shared: runs on any thread.
TFolderWalk WalkFolderForExtensions(const QString &Folder, const QStringList &Extensions, bool Recurse,
                                    qsizetype Limit = std::numeric_limits<qsizetype>::max(),
                                    const std::atomic<bool> *Cancel = nullptr);
// Adds the full names of the files of Folder whose extension is that of Mask
// ("*.mp3"), as the walk above takes them.
void AddFolderFilesToList(const QString &Folder, const QString &Mask, QStringList &Strings);
// The same for Folder and every folder below it.
void AddFolderFilesToListRecursive(const QString &Folder, const QString &Mask, QStringList &Strings);
// The locale whose text order the lists follow: the user's, or the
// language-neutral one for the C locale (whose order is that of code points).
QLocale TextOrderLocale();
// Names in reading order: the locale's, letter case aside, numbers by value
// ("Track 2" before "Track 10"); equal names keep their order.
void SortNamesNaturally(QStringList &Names);

// ---- Paths and files ---------------------------------------------------------

// True for "/" and for "\" (the delimiter of stored Windows-era names).
bool IsPathDelimiter(QChar c);
// A stored name as a local path: "\" becomes "/" unless the name exists as
// it is (a Linux file name may hold a "\").
QString StoredPathToLocal(const QString &Path);
// The name after the last delimiter ("/" or "\").
QString ExtractFileNameOnly(const QString &Path);
// The extension of the file name with its dot ("" when there is none).
QString ExtractFileExtension(const QString &Path);
// Path rebuilt element by element with the spelling the file system reports;
// an element is matched without regard to case when the exact one is missing.
// Stops at the first element that does not exist (the result then names the
// deepest existing folder). No trailing "/".
QString ExpandPathToRealNames(const QString &Path);
// While one lives, ExpandPathToRealNames on this thread lists each folder at
// most once and keeps the listing: a batch of paths (a command line, a
// hand-over) costs one listing per folder, not one per name that differs in
// case. Made around one synchronous loop; files that appear meanwhile are
// not seen.
struct TFolderListings;
class FolderListingBatch {
 public:
  FolderListingBatch();
  ~FolderListingBatch();
  FolderListingBatch(const FolderListingBatch &) = delete;
  FolderListingBatch &operator=(const FolderListingBatch &) = delete;

 private:
  TFolderListings *Outer;
  TFolderListings *Listings;
};
// Folders listed by ExpandPathToRealNames so far (for tests).
int64_t FolderListingCount();
// The file's modification time in the packed DOS date format; -1 when the file
// is not found.
int32_t GetFileDateByName(const QString &FileName);
// Whether Path names a regular file, links followed. A pipe, a device or a
// socket given as a media file, playlist, skin, subtitle or settings file is
// refused before it is opened: opening a pipe waits for a writer that may
// never come, and a device never ends.
bool IsRegularFile(const QString &Path);
// Why Path is refused when it is not a regular file, as a whole sentence
// naming What ("media file", "playlist"...): "The playlist /x is a named pipe,
// not a regular file: it was not opened." Empty when Path is a regular file,
// a folder or missing (those fail, or are read, the usual way).
QString NotRegularFileText(const QString &What, const QString &Path);
// Why a file of Size bytes over MaxBytes is not read, as a whole sentence:
// "The <What> <Path> was not read: it is 5.2 MB, larger than the 4 MB a <Kind>
// may be." A size that rounds to the bound is given in bytes.
QString TooBigFileText(const QString &What, const QString &Path, qint64 Size, qint64 MaxBytes,
                       const QString &Kind);
// Opens the folder part of Path in the file browser.
bool OpenFolderOfPath(const QString &Path);
// Opens a web page or a "mailto:" address in the user's browser or mail
// program. Only http, https and mailto addresses are opened; false otherwise.
bool OpenWebAddress(const QString &Address);
// The local file names of dropped URLs (other URLs left out).
QStringList DroppedFileNames(const QMimeData *Data);

// ---- Times -------------------------------------------------------------------

// Seconds div 60 and the rest; negative input gives 0 and 0.
void SecondsToMinutesSeconds(int64_t Seconds, int32_t &Minutes, int32_t &Secs);
// Minutes * 60 + Secs; either one negative gives 0.
void MinutesSecondsToSeconds(int32_t Minutes, int32_t Secs, int64_t &Seconds);

// ---- Texts -------------------------------------------------------------------

// Replaces every occurrence of Find in Text by Replace, left to right in one
// pass: text that a replacement put in is never searched again, so the routine
// ends for every input. An empty Find changes nothing.
void ReplaceAllText(QString &Text, const QString &Find, const QString &Replace, bool CaseSensitive);
// Cuts "Prefix value;" from the front of Line (prefix without regard to case).
// False (Value empty, Line unchanged) when Line does not begin with Prefix.
// True otherwise; Value is empty and Line unchanged when no Terminator follows.
bool CutTaggedValueFromLine(QString &Line, const QString &Prefix, QChar Terminator, QString &Value);
// True when Name begins with "http://", "https://", "ftp://" or "mms://",
// without regard to case.
bool IsUrl(const QString &Name);
// Artist and title from a name such as "abba - waterloo.mp3": split at the
// first "-", trimmed, first letter upper-cased; "Unknown Artist" and
// "Untitled" stand in for empty parts.
void SplitArtistAndTitleFromFileName(const QString &FileName, QString &Artist, QString &Title);
// Zero-terminated 8-bit (UTF-8) text for calls into C libraries; the caller
// keeps the result alive for the duration of the call.
QByteArray StringToPChar(const QString &Text);
// Zero-terminated UTF-16 text for calls that take wide names.
std::u16string StringToWidePChar(const QString &Text);
// Text read from a file: UTF-8 when it is valid UTF-8, else the
// Windows-1252 code page older files were written in.
QString DecodeFileText(const QByteArray &Bytes);

// ---- Artwork -----------------------------------------------------------------

// ".JPG", ".PNG", ".BMP", in order of preference.
constexpr int ArtworkExtensionCount = 3;
extern const char *const ArtworkExtensions[ArtworkExtensionCount];

// "<folder of FileName>/<Artist> - <Album>" when both are given, else FileName
// without its extension. Delimiters inside Artist and Album are replaced, so
// the name always stays inside the file's folder.
QString BuildArtworkBaseName(const QString &FileName, const QString &Artist, const QString &Album);
// The first of base + ".jpg", ".png", ".bmp" that exists, the extension in
// any letter case; empty when none.
QString FindArtworkFile(const QString &FileName, const QString &Artist, const QString &Album);
// The existing files Base + Extension, the extension in any letter case (the
// lower-case spelling first); empty for an extension that is no artwork's.
QStringList ArtworkFilesWithExtension(const QString &Base, const QString &Extension);
// True when the extension is one of the artwork extensions (any case).
bool IsArtworkFile(const QString &FileName);
// Loads a picture through the picture input plug-ins; the plug-in host
// registers its loader at start-up.
using ArtworkPictureLoader = bool (*)(const QString &FileName, QImage &Picture);
void SetArtworkPictureLoader(ArtworkPictureLoader Loader);
// Finds the artwork of a file (else uses FallbackName) and loads it into
// Picture. True when an artwork file was found. Picture is unchanged when
// nothing could be loaded.
bool LoadArtworkPicture(const QString &FileName, const QString &Artist, const QString &Album,
                        QImage &Picture, const QString &FallbackName);

// ---- Download ----------------------------------------------------------------

struct DownloadLimits {
  long ConnectTimeoutSeconds = 10;
  long TotalTimeoutSeconds = 60;
  int64_t MaxBytes = 16 * 1024 * 1024;
};
// HTTP(S) GET of Url into FileName. False without touching anything when Url
// is no http or https address. A failed transfer (connection, time-out, size
// cap, HTTP error status) shows "Failed to get file from <Url>", leaves any
// old FileName as it was and returns false.
bool DownloadUrlToFile(const QString &Url, const QString &FileName, const DownloadLimits &Limits = {});

// The same GET on a worker thread, for a caller on the main thread that must
// keep the windows going meanwhile. One transfer at a time per object. When
// it ends by itself, Finished runs on the main thread (the object's event
// loop) after the worker has been joined; a failure has already shown
// "Failed to get file from <Url>". Cancel (and the destructor) stops the
// transfer, joins the worker and runs no Finished and shows no box.
// Created, started and cancelled on the main thread only.
class TBackgroundDownload : public QObject {
public:
  using TFinished = std::function<void(bool Ok)>;
  TBackgroundDownload() = default;
  ~TBackgroundDownload() override;
  // False, and nothing starts, while a transfer runs or when Url is no http
  // or https address.
  bool Start(const QString &Url, const QString &FileName, TFinished Finished, const DownloadLimits &Limits = {});
  bool Running() const { return Worker_.joinable(); }
  void Cancel();

private:
  void Finish(unsigned Run);
  std::thread Worker_;
  std::atomic<bool> CancelRequested_{false};
  unsigned Run_ = 0;  // which transfer a queued finish belongs to
  QString Url_;
  TFinished Finished_;
  // Written by the worker, read after the join.
  bool Ok_ = false;
  QString Failure_;
};

// ---- Streams -----------------------------------------------------------------

// Where a damaged file of ours is kept before it is rewritten: FileName +
// ".bak", or ".bak2", ".bak3" ... when older backups exist.
QString UnusedBackupFileName(const QString &FileName);
// The backup of FileName (".bak", ".bak2" ...) that already holds its bytes,
// or empty: a damaged file opened again and again is kept once, not once
// per open.
QString BackupHoldingSameBytes(const QString &FileName);
// Keeps the bytes of the damaged file FileName before anything rewrites it:
// Backup names the backup that holds them (an earlier one with the same
// bytes, or a new one). A new backup of a file over MaxOwnTextFileBytes is a
// second name (a hard link) for the same bytes, so it costs nothing whatever
// the file's size: the program replaces its files whole (a new file renamed
// over the old name), never in place, so the backup keeps the old bytes.
// Smaller files, and where no link can be made, are copied. AlreadyKept
// (when given) tells whether an earlier backup held them. False when no
// backup could be made.
bool KeepDamagedFileCopy(const QString &FileName, QString &Backup, bool *AlreadyKept = nullptr);

// The program's own files are read whole, so each is size-checked first: no
// file the program writes comes near these bounds, and a larger one is
// damaged (or not ours). The settings file and the small lists are parsed
// where they are needed, some on the main thread: the program writes a few
// KB of each, and 1 MB (10,000 stations, presets or servers) parses in a
// fraction of a second.
inline constexpr qint64 MaxOwnTextFileBytes = qint64(1) << 20;  // settings, lists, presets
inline constexpr qint64 MaxOwnListFileBytes = qint64(256) << 20;  // playlist, library: 250,000 entries of 1 KB
// When FileName is larger than MaxBytes it is moved aside to an unused
// backup name (renamed: a copy of a damaged file of gigabytes would cost its
// size again, and its reading would hold the start), and Message says so,
// naming What ("library", "settings"...) and where the file went; MovedTo
// (when given) is that name, or empty when the rename failed and the file
// was left where it is. False (and nothing done) for a file within the
// bound or none.
bool SetAsideOversizedOwnFile(const QString &FileName, qint64 MaxBytes, const QString &What, QString &Message,
                              QString *MovedTo = nullptr);

// Writes the UTF-8 length as signed 32-bit little-endian, then the bytes.
bool WriteStringToStream(QIODevice &Stream, const QString &Text);
// Reads a string written by WriteStringToStream. False (Text empty) for a
// negative length, one that runs past the end of the stream, or a short read.
bool ReadStringFromStream(QIODevice &Stream, QString &Text);

// ---- Windows -----------------------------------------------------------------

void SetFormBounds(QWidget *Control, int Left, int Top, int Width, int Height);
// Lets the window system move the window with the mouse (or resize it from
// the bottom-right corner). False when the platform cannot do it.
bool StartFormMoveDrag(QWidget *Form);
bool StartFormResizeDrag(QWidget *Form);

// Called after the screen-saver option changes. The option is kept and shown
// by the preferences only; applying it has no effect.
void ApplyScreenSaverState();
