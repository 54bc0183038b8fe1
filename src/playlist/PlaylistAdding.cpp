#include "playlist/PlaylistCDTracks.h"
#include "playlist/PlaylistAdding.h"
#include "playlist/PlaylistAutoSave.h"

#include "core/CommonRoutines.h"
#include "core/OwnThreads.h"
#include "core/ProgramPaths.h"
#include "core/QueuedCall.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "core/WorkerWait.h"
#include "engine/BassCD.h"
#include "engine/BassPlayback.h"
#include "engine/EngineApi.h"
#include "playlist/PlaylistBox.h"
#include "playlist/PlaylistEditor.h"
#include "playlist/PlaylistItemTags.h"
#include "core/TestEventLog.h"
#include "plugins/InputPluginHost.h"
#include "plugins/MappedArray.h"
#include "skin/SkinLoading.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QGuiApplication>
#include <QTimer>
#include <QSet>
#include <QLocale>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

QStringList PendingOpenedFiles;
QString LastAddedFolder;
QString OpenSongFilesDialogFilter;
QString OpenPlaylistFileDialogFilter;
QString SavePlaylistFileDialogFilter;

namespace {

constexpr int32_t PluginCallFailed = 65535;
constexpr int PlaylistPluginType = 1;

QString WithoutTrailingDelimiter(QString Folder) {
  while (Folder.size() > 1 && Folder.endsWith(QLatin1Char('/'))) Folder.chop(1);
  return Folder;
}

// A new entry for a path: artist and title from its name, the rest empty.
TPlayListBoxItem NewAddedEntry(const QString &Path) {
  TPlayListBoxItem item = NewPlayListBoxItem(Path);
  SplitArtistAndTitleFromFileName(Path, item.PlaylistItemArtist, item.PlaylistItemTitle);
  return item;
}

void NotifyPlaylistChanged() {
  if (PlaylistAddingHooks().PlaylistChanged) PlaylistAddingHooks().PlaylistChanged();
}

// An hourglass over the application while a dialog's files are added.
struct TBusyCursor {
  TBusyCursor() {
    if (qGuiApp) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TBusyCursor() {
    if (qGuiApp) QGuiApplication::restoreOverrideCursor();
  }
};

// ---- Reading playlists -------------------------------------------------------

struct TPlaylistReading {
  QSet<QString> Visited;  // files (canonical) and addresses already read
};

QString VisitKey(const QString &FileName) {
  if (IsUrl(FileName)) return FileName;
  const QString canonical = QFileInfo(FileName).canonicalFilePath();
  return canonical.isEmpty() ? QFileInfo(FileName).absoluteFilePath() : canonical;
}

bool IsCueSheetName(const QString &FileName) {
  return !IsUrl(FileName) && ExtractFileExtension(FileName).compare(QLatin1String(".cue"), Qt::CaseInsensitive) == 0;
}

bool IsOwnPlaylistFile(const QString &FileName) {
  return ExtractFileExtension(FileName).compare(QLatin1String(".vpl"), Qt::CaseInsensitive) == 0;
}

// The playlist plug-in for the file's extension, or null.
tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *PlaylistPluginFor(const QString &FileName) {
  const int index = FindInputPluginForExtension(ExtractFileExtension(FileName).toUpper());
  if (index < 0 || InputPluginType(index) != PlaylistPluginType) return nullptr;
  return InputPluginTable.LoadedInputPlugins.value(index);
}

// Playlist plug-ins read text playlists up to this size (as the plug-in
// itself does: a list of 100,000 paths is a few MB); a bigger one is refused.
constexpr qint64 MaxPluginPlaylistBytes = 16 << 20;

// Why a local playlist file is not read (a pipe, a device or a socket; a text
// playlist over the size plug-ins read), or empty. Checked before any open: a
// pipe would hold the open for good.
QString PlaylistFileRefusal(const QString &FileName, bool PluginFormat) {
  if (IsUrl(FileName)) return QString();
  const QString irregular = NotRegularFileText(QStringLiteral("playlist"), FileName);
  if (!irregular.isEmpty()) return irregular;
  const qint64 size = QFileInfo(FileName).size();
  if (PluginFormat && IsRegularFile(FileName) && size > MaxPluginPlaylistBytes)
    return TooBigFileText(QStringLiteral("playlist"), FileName, size, MaxPluginPlaylistBytes,
                          QStringLiteral("a playlist of its kind"));
  return QString();
}

bool IsPlaylistFileName(const QString &FileName) {
  return IsOwnPlaylistFile(FileName) || PlaylistPluginFor(FileName) != nullptr;
}

// Bytes of records copied out of a plug-in at a time.
constexpr qsizetype RecordPartBytes = 1 << 20;

// Whole records copied out of a playlist plug-in, in a block of their own.
struct TRecordPart {
  TMappedArray<char> Bytes;
  qsizetype Size = 0;
};

// Copies a plug-in's records out in parts, up to the first damaged one and
// no more than one past what the playlist holds (Count: how many): the
// plug-in's own bytes then go at its Finish. False when the system has not
// the room.
bool CopyRecordsInParts(QByteArrayView Bytes, std::vector<TRecordPart> &Parts, qsizetype &Count) {
  qsizetype start = 0, at = 0;
  const auto cut = [&] {
    TRecordPart part{TMappedArray<char>(size_t(at - start)), at - start};
    if (!part.Bytes.Valid()) return false;
    std::memcpy(part.Bytes.Data(), Bytes.data() + start, size_t(part.Size));
    Parts.push_back(std::move(part));
    start = at;
    return true;
  };
  for (Count = 0; at < Bytes.size() && Count <= MaxPlaylistEntries; ++Count) {
    const qsizetype size = PlayListBoxItemBytes(Bytes, at);
    if (size == 0) break;
    at += size;
    if (at - start >= RecordPartBytes && !cut()) return false;
  }
  return at == start || cut();
}

// The entries a playlist file gave, before they go into the playlist: the
// lines of a playlist file of our own, or a plug-in's records in the parts
// copied out of it, each made into its line only as it is added, and each
// part freed once read. The records take less room than their lines, and the
// lines' block is the playlist's own: a long list is never held twice, and
// its decoding goes in the adding's parts, the events processed between.
class TReadEntries {
public:
  TPlaylistItemList Lines;
  std::vector<TRecordPart> Parts;
  qsizetype RecordCount = 0;  // in Parts

  qsizetype Size() const { return Parts.empty() ? qsizetype(Lines.size()) : RecordCount; }

  // Calls Name(file name) for each entry, in order, until it returns false.
  template <typename F>
  void ForEachFileName(F Name) const {
    for (const TPlaylistLine &line : Lines)
      if (!Name(line.FileName())) return;
    bool more = true;
    for (size_t k = next_part_; k < Parts.size() && more; ++k)
      ForEachPlayListBoxItem(QByteArray::fromRawData(Parts[k].Bytes.Data(), Parts[k].Size),
                             [&](TPlayListBoxItem &Record) { return more = Name(Record.PlaylistItemFileName); });
  }

  // The next entry as a line (Size() of them, one after another).
  TPlaylistLine TakeNext() {
    if (Parts.empty()) return std::move(Lines[taken_++]);
    TPlayListBoxItem record;
    while (next_part_ < Parts.size()) {
      if (reading_.Data.isNull())
        reading_.Data = QByteArray::fromRawData(Parts[next_part_].Bytes.Data(), Parts[next_part_].Size);
      if (ReadPlayListBoxItem(reading_, record)) break;
      reading_ = TPlaylistStream();
      Parts[next_part_++] = TRecordPart();
    }
    FillEmptyArtistAndTitleFromFileName(record, record.PlaylistItemFileName);
    return TPlaylistLine(record);
  }

private:
  size_t taken_ = 0, next_part_ = 0;
  TPlaylistStream reading_;  // over Parts[next_part_]
};

// A list of our own format named in another list: its size is someone
// else's to decide, so it is read on the adding's worker a part at a time,
// no more than one record past what the playlist holds (a close meanwhile
// reads nothing). A record that names a file and nothing else shows the
// parts of that name (as an address given directly does) until its tags or
// the station's name are read; a damaged record ends the list.
bool ReadOwnPlaylistRecords(const QString &FileName, TReadEntries &Records) {
  bool opened = false, cancelled = false;
  if (!RunAddingWork([&](const std::atomic<bool> &Cancel) {
        TPlaylistFileReader reader(FileName);
        opened = reader.IsOpen();
        TPlayListBoxItem record;
        while (opened && Records.Lines.size() <= size_t(MaxPlaylistEntries)) {
          // The reader reads a part (1 MB) at a time: a close is looked at as often.
          if (Records.Lines.size() % AddingPartLines == 0 && Cancel) {
            cancelled = true;
            return;
          }
          if (reader.Next(record) != TPlaylistFileReader::TStep::Record) return;
          FillEmptyArtistAndTitleFromFileName(record, record.PlaylistItemFileName);
          Records.Lines.emplace_back(record);
        }
      }) ||
      cancelled)
    return false;
  if (!opened) {
    ShowMessage(QStringLiteral("Loading Playlist Failed..."));
    return false;
  }
  return true;
}

// ---- Waits of an adding ------------------------------------------------------

// The download an adding waits for: the transfer runs on its worker thread,
// the adding in Loop, so every window keeps painting meanwhile.
struct TPlaylistDownloadWait {
  TBackgroundDownload Download;
  QEventLoop Loop;
  bool Finished = false;
  bool Ok = false;
};
TPlaylistDownloadWait *RunningPlaylistDownload = nullptr;

// The slow work an adding waits for (a playlist plug-in's reading, a folder
// walk, the survey of paths from outside): it runs on Worker, the adding
// waits in Loop. Cancel asks the work to stop at its next look.
struct TAddingWorkWait {
  std::thread Worker;
  QEventLoop Loop;
  std::atomic<bool> Cancel{false};
  void Join() {
    if (Worker.joinable()) Worker.join();
  }
};
TAddingWorkWait *RunningAddingWork = nullptr;

// Set while a long run of entries is added in parts (the list is half
// added), or while a long list of paths is sorted in parts before.
bool AddingInParts = false;
bool SortingInParts = false;
// Set by a close while the adding waits: a reading under way reads nothing
// (the list stays as it was), an adding in parts adds the rest at once.
bool AddingWaitCancelled = false;

bool OnApplicationThread() {
  QCoreApplication *app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Paths dropped or sent from outside while an adding waited: they come now.
void ProcessPendingFilesSoon() {
  if (!PendingOpenedFiles.isEmpty()) QTimer::singleShot(0, qApp, &ProcessPendingOpenedFiles);
}

}  // namespace

bool RunAddingWork(const std::function<void(const std::atomic<bool> &Cancel)> &Work) {
  // Without an application on this thread no window needs the events, and
  // work inside another's wait simply runs: the caller waits.
  if (!OnApplicationThread() || RunningAddingWork) {
    const std::atomic<bool> never{false};
    Work(never);
    return true;
  }
  TAddingWorkWait wait;
  AddingWaitCancelled = false;
  std::atomic<bool> done{false};
  RunningAddingWork = &wait;
  wait.Worker = std::thread([&] {
    NameOwnThread("vm5-adding");
    Work(wait.Cancel);
    done = true;
    QMetaObject::invokeMethod(&wait.Loop, "quit", Qt::QueuedConnection);
  });
  {
    TBusyCursor busy;
    // Returns early on CancelPlaylistAddingWait or when the program quits.
    wait.Loop.exec();
  }
  // Ended before the work: it stops at its next look at the flag.
  if (!done) wait.Cancel = true;
  wait.Join();
  RunningAddingWork = nullptr;
  ProcessPendingFilesSoon();
  return !wait.Cancel && !AddingWaitCancelled;
}

namespace {

// The pauses of a long loop of an adding on this thread: at every
// AddingPartLines steps the events are processed, so the windows repaint
// and a close is heard, while the playlist's edits are refused (drops and
// paths from outside wait). A loop of its own inside another's pauses makes
// none. After a close no step pauses again. With ListGrows the playlist is
// told of its new lines before each pause, so they show.
class TAddingPauses {
public:
  explicit TAddingPauses(qsizetype Count, bool ListGrows = false)
      : on_(Count > AddingPartLines && !AddingInParts && !SortingInParts && OnApplicationThread()),
        grows_(ListGrows) {
    if (!on_) return;
    (grows_ ? AddingInParts : SortingInParts) = true;
    AddingWaitCancelled = false;
  }
  ~TAddingPauses() {
    if (!on_) return;
    (grows_ ? AddingInParts : SortingInParts) = false;
    ProcessPendingFilesSoon();
  }
  TAddingPauses(const TAddingPauses &) = delete;
  TAddingPauses &operator=(const TAddingPauses &) = delete;
  // Before step i: pauses at a part's end; true once a close has asked the
  // adding to end.
  bool Cancelled(qsizetype i) {
    if (!on_) return false;
    if (!AddingWaitCancelled && i > 0 && i % AddingPartLines == 0) {
      if (grows_) {
        TestEventLog("adding-part", QString::number(i));
        NotifyPlaylistChanged();
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return AddingWaitCancelled;
  }

private:
  const bool on_, grows_;
};

// HTTP(S) GET of Url into FileName, with the helpers' time-out and size cap
// and their message on failure. Events are processed while it waits, so the
// reading refuses to start a second one from one of them (the playlist's
// edits are refused meanwhile: no command of ours gets there). A cancel
// reads nothing.
bool DownloadPlaylistFile(const QString &Url, const QString &FileName) {
  // Without an application on this thread no window needs the events: the
  // caller simply waits.
  if (!OnApplicationThread()) return DownloadUrlToFile(Url, FileName);
  TPlaylistDownloadWait wait;
  const bool started = wait.Download.Start(Url, FileName, [&wait](bool Ok) {
    wait.Ok = Ok;
    wait.Finished = true;
    wait.Loop.quit();
  });
  if (!started) return false;
  RunningPlaylistDownload = &wait;
  {
    TBusyCursor busy;
    // Returns early on CancelPlaylistAddingWait or when the program quits.
    wait.Loop.exec();
  }
  RunningPlaylistDownload = nullptr;
  wait.Download.Cancel();  // joins the worker when the wait ended early
  const bool ok = wait.Finished && wait.Ok;
  ProcessPendingFilesSoon();
  return ok;
}

// The plug-in's reading of File and the copy of its records (Records), on
// the adding's worker (a text playlist of millions of lines takes seconds to
// read, and the copy's pages are new memory, which takes time to come by);
// the plug-in's save is refused meanwhile. The records, which the playlist
// keeps, are decoded on this thread as they are added, so that they live in
// its heap (memory a finished thread leaves in its own heap would stay with
// the process). A wait ended by a close reads nothing, even when the reading
// had ended; the reading is bounded by the file's size cap. A plug-in that
// does not declare itself thread-safe is called on the main thread, as the
// plug-in interface promises it; its reading is then its own. True when the
// plug-in read the file.
bool OpenPluginFile(tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Plugin, const QString &File,
                    TReadEntries &Records) {
  TInputPluginInfo info;
  const bool threadSafe = ReadInputPluginInfo(Plugin, info) && (info.Flags & VPINPUT_FLAG_THREAD_SAFE) != 0;
  bool read = false;
  const auto open = [&] {
    QByteArrayView bytes;
    read = CallInputPluginOpenFile(Plugin, File) == 0 && ViewInputPluginResultRecords(Plugin, bytes) &&
           CopyRecordsInParts(bytes, Records.Parts, Records.RecordCount);
  };
  if (!threadSafe && OnApplicationThread()) open();
  else if (!RunAddingWork([&](const std::atomic<bool> &) { open(); })) return false;
  return read;
}

// Lists an archive's members for an adding: on the adding's worker when its
// plug-in may run there (a close breaks the listing off), else on this
// thread, as the plug-in interface promises. False when a close ended the
// wait: the adding then adds nothing. Why: the refusal of a failed listing.
bool ListArchiveForAdding(const QString &Archive, QStringList &Members, QString &Why) {
  bool cancelled = false;
  const auto list = [&](const std::atomic<bool> &Cancel) {
    if (!ListArchiveEntries(Archive, Members, &Cancel)) Why = LastArchiveExtractionFailure();
    cancelled = LastArchiveUseCancelled();
  };
  if (!ArchivePluginRunsOnAnyThread(Archive)) {
    const std::atomic<bool> never{false};
    list(never);
  } else if (!RunAddingWork(list)) {
    return false;
  }
  return !cancelled;
}

bool ReadPluginRecords(tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Plugin, const QString &File,
                       TReadEntries &Records) {
  bool read = false;
  try {
    CallInputPluginBegin(Plugin);
    TReadEntries copied;
    read = OpenPluginFile(Plugin, File, copied);
    CallInputPluginFinish(Plugin);
    if (read) Records = std::move(copied);
  } catch (...) {
    // A plug-in failure reads nothing.
  }
  return read;
}

// Reads the records of a plug-in's playlist. An address is downloaded first;
// a failed or cancelled download reads nothing.
bool ReadPluginPlaylistRecords(tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Plugin, const QString &FileName,
                               TReadEntries &Records) {
  QString file = FileName;
  if (IsUrl(FileName)) {
    // The running download writes the same file.
    if (RunningPlaylistDownload) return false;
    const QString folder = TempUnzippedFolder();
    QDir().mkpath(folder);
    file = folder + QStringLiteral("/tempurls") + ExtractFileExtension(FileName).toUpper();
    QFile::remove(file);
    if (!DownloadPlaylistFile(FileName, file)) return false;
  }
  const bool read = ReadPluginRecords(Plugin, file, Records);
  if (IsUrl(FileName)) QFile::remove(file);
  return read;
}

bool ReadPlaylistRecords(const QString &FileName, int Depth, TPlaylistReading &Reading,
                         TReadEntries &Records, bool &FileRead);

// The first of the lines just read that is itself a playlist (and not yet
// read) replaces them with its own lines.
void ExpandNestedPlaylists(TReadEntries &Records, int Depth, TPlaylistReading &Reading) {
  if (Depth >= NestedPlaylistDepthLimit) return;
  // Whether an extension names a playlist, asked of the plug-ins once each:
  // a list of many lines is looked through in linear time.
  QHash<QString, bool> playlistExtensions;
  TReadEntries nested;
  bool nestedRead = false;
  Records.ForEachFileName([&](const QString &name) {
    const QString extension = ExtractFileExtension(name).toUpper();
    auto known = playlistExtensions.find(extension);
    if (known == playlistExtensions.end()) known = playlistExtensions.insert(extension, IsPlaylistFileName(name));
    if (!*known || Reading.Visited.contains(VisitKey(name))) return true;
    return !ReadPlaylistRecords(name, Depth + 1, Reading, nested, nestedRead);
  });
  if (nestedRead) Records = std::move(nested);
}

// False when no playlist format claims the file. FileRead tells whether a
// file was actually read (a failed download or read gives none).
bool ReadPlaylistRecords(const QString &FileName, int Depth, TPlaylistReading &Reading,
                         TReadEntries &Records, bool &FileRead) {
  FileRead = false;
  tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *plugin = nullptr;
  if (!IsOwnPlaylistFile(FileName)) {
    plugin = PlaylistPluginFor(FileName);
    if (!plugin) return false;
  }
  Reading.Visited.insert(VisitKey(FileName));
  const QString refusal = PlaylistFileRefusal(FileName, plugin != nullptr);
  if (!refusal.isEmpty()) {
    ShowMessage(refusal);
    return true;
  }
  FileRead = plugin ? ReadPluginPlaylistRecords(plugin, FileName, Records)
                    : ReadOwnPlaylistRecords(FileName, Records);
  if (FileRead) ExpandNestedPlaylists(Records, Depth, Reading);
  return true;
}

bool HoldsLineBreak(const QString &Text) {
  return Text.contains(QLatin1Char('\n')) || Text.contains(QLatin1Char('\r'));
}

QString LeftOutEntriesMessage(int Count, const QString &FileName) {
  if (Count == 1) return QStringLiteral("1 entry was left out of %1: its file name holds a line break.").arg(FileName);
  return QStringLiteral("%1 entries were left out of %2: their file names hold a line break.").arg(Count).arg(FileName);
}

// ---- Dialog filters --------------------------------------------------------------

// The (description, masks) pairs of a "Description|masks|..." filter.
QList<QPair<QString, QString>> FilterEntries(const QString &Filter) {
  const QStringList fields = Filter.split(QLatin1Char('|'));
  QList<QPair<QString, QString>> entries;
  for (int i = 0; i + 1 < fields.size(); i += 2)
    if (!fields[i].isEmpty() || !fields[i + 1].isEmpty()) entries.append({fields[i], fields[i + 1]});
  return entries;
}

QStringList DefaultChooseFiles(const QString &Title, const QString &StartFolder, const QString &Filter) {
  return QFileDialog::getOpenFileNames(nullptr, Title, StartFolder, DialogFilterForQt(Filter));
}

QString DefaultChooseFolder(const QString &Caption, const QString &StartFolder) {
  return QFileDialog::getExistingDirectory(nullptr, Caption, StartFolder);
}

QString DefaultChoosePlaylistToOpen(const QString &Title, const QString &Filter) {
  return QFileDialog::getOpenFileName(nullptr, Title, QString(), DialogFilterForQt(Filter));
}

QString DefaultChoosePlaylistToSave(const QString &Title, const QString &Filter, int &FilterIndex) {
  const QString qtFilter = DialogFilterForQt(Filter);
  QString selected;
  const QString name = QFileDialog::getSaveFileName(nullptr, Title, QString(), qtFilter, &selected);
  FilterIndex = int(qtFilter.split(QStringLiteral(";;")).indexOf(selected)) + 1;
  return name;
}

}  // namespace

TPlaylistAddingHooks &PlaylistAddingHooks() {
  static TPlaylistAddingHooks hooks{{}, {}, DefaultChooseFiles, DefaultChooseFolder, DefaultChoosePlaylistToOpen,
                                    DefaultChoosePlaylistToSave};
  return hooks;
}

void SetPlaylistDialogFilters() {
  BuildOpenDialogFilter(OpenSongFilesDialogFilter);
  BuildPlaylistFileFilter(true, OpenPlaylistFileDialogFilter);
  // The format entries alone: the chosen entry names the format to write.
  BuildPlaylistFileFilter(false, SavePlaylistFileDialogFilter);
}

void AddFileToStringlist(const QString &Path, QStringList &List) { List.append(Path); }

// ---- Adding ------------------------------------------------------------------------

bool IsPathInsideFolder(const QString &Path, const QString &Folder) {
  const QString folder = QFileInfo(Folder).canonicalFilePath();
  const QString path = QFileInfo(Path).canonicalFilePath();
  if (folder.isEmpty() || path.isEmpty()) return false;
  return path.startsWith(folder + QLatin1Char('/'));
}

void InstallAndApplyCompressedSkin(const QString &SkinFile) {
  const QString irregular = NotRegularFileText(QStringLiteral("compressed skin"), SkinFile);
  if (!irregular.isEmpty()) {
    ShowError(irregular);
    return;
  }
  const QString skinsFolder = ProgramFolderPath() + QStringLiteral("/skins");
  QDir().mkpath(skinsFolder);
  QString target = SkinFile;
  // The skin installed under the same name waits beside the new copy until
  // the new one has loaded: a refused skin must not cost the one that worked.
  QString previous;
  if (!IsPathInsideFolder(SkinFile, skinsFolder)) {
    // A skin that cannot be unpacked is refused before it comes near the
    // installed one, and the message names the file that was handed over.
    // The unpacking (held to a skin's bounds on the bytes really read) and
    // the copy run on a thread of ours; the copy only of a skin that passed.
    const QString working = SkinWorkingFolder();
    target = MakeSkinPathAbsolute(QStringLiteral("skins/") + ExtractFileNameOnly(SkinFile));
    // Copied beside the target first, so a failed copy leaves the old skin whole.
    const QString part = target + QStringLiteral(".part");
    bool unpacks = false;
    bool copied = false;
    QString why;
    try {
      RefuseWhileASkinUnpacks(SkinFile);
      QDir().mkpath(working);
      DeleteFolderContents(working);
      RunSkinUnpacking(SkinFile, [&](const std::atomic<bool> &cancelled) {
        unpacks = ExtractAllArchiveEntries(SkinFile, working, &cancelled);
        why = LastArchiveExtractionFailure();
        DeleteFolderContents(working);
        if (!unpacks || cancelled) return;
        QFile::remove(part);
        copied = QFile::copy(SkinFile, part);
        if (copied && cancelled) QFile::remove(part);
      });
    } catch (const SkinLoadCancelled &) {
      QFile::remove(part);
      return;  // the close follows; nothing was installed
    } catch (const SkinLoadError &error) {
      ShowError(error.Message());
      return;
    }
    if (!unpacks) {
      if (why.isEmpty()) why = QStringLiteral("it is damaged, or not an archive of a kind the player reads");
      ShowError(QStringLiteral("The compressed skin %1 was not loaded: %2.").arg(SkinFile, why));
      return;
    }
    if (!copied) {
      QFile::remove(part);
      ShowError(QStringLiteral("Cannot copy the skin ") + SkinFile + QStringLiteral(" into ") + skinsFolder);
      return;
    }
    QFile copy(part);
    if (copy.open(QIODevice::ReadWrite)) {
      copy.setFileTime(QFileInfo(SkinFile).lastModified(), QFileDevice::FileModificationTime);
      copy.close();
    }
    if (QFileInfo::exists(target)) {
      previous = target + QStringLiteral(".previous");
      QFile::remove(previous);
      if (!QFile::rename(target, previous)) {
        QFile::remove(part);
        ShowError(QStringLiteral("Cannot copy the skin ") + SkinFile + QStringLiteral(" into ") + skinsFolder);
        return;
      }
    }
    if (!QFile::rename(part, target)) {
      QFile::remove(part);
      if (!previous.isEmpty()) QFile::rename(previous, target);
      ShowError(QStringLiteral("Cannot copy the skin ") + SkinFile + QStringLiteral(" into ") + skinsFolder);
      return;
    }
  }
  // The loader stores the skin as the chosen one only once it has loaded: a
  // refused skin leaves the setting as it was, and the skin installed before
  // it comes back in its place.
  const QString stored = MakeSkinPathRelative(target);
  QString loaded;
  if (PlaylistAddingHooks().LoadSkin) loaded = PlaylistAddingHooks().LoadSkin(MakeSkinPathAbsolute(stored));
  if (target == SkinFile) return;
  if (loaded == stored) {
    if (!previous.isEmpty()) QFile::remove(previous);
  } else {
    QFile::remove(target);
    if (!previous.isEmpty()) QFile::rename(previous, target);
  }
}

namespace {

// Appends Count entries (AddOne(i) appends the i-th) inside the caller's
// update bracket, no further than the playlist's bound (the entries past it
// are counted as refused). A run longer than AddingPartLines goes in parts,
// with the events processed between two, so the windows repaint and the
// list grows in view; meanwhile the playlist's edits are refused (drops and
// paths from outside wait). A close asked for meanwhile stops the pauses:
// the rest is added at once (the list is not left half replaced), and the
// close comes again after it.
void AddEntriesInParts(qsizetype Count, const std::function<void(qsizetype)> &AddOne) {
  TAddingPauses pauses(Count, true);
  for (qsizetype i = 0; i < Count; ++i) {
    if (PlayListBox.Count() >= MaxPlaylistEntries) {
      PlayListBox.NoteEntriesRefused(Count - i);
      break;
    }
    pauses.Cancelled(i);  // a close adds the rest at once
    AddOne(i);
  }
}

// One message for the entries an adding could not fit, naming where they came from.
void TellEntriesRefused(const QString &Source) {
  if (PlayListBox.TakeEntriesRefused() > 0) ShowMessage(PlaylistFullText(Source));
}

}  // namespace

QString PlaylistFullText(const QString &Source) {
  const QString bound = QLocale(QLocale::English).toString(MaxPlaylistEntries);
  return Source.isEmpty()
             ? QStringLiteral("The playlist holds at most %1 entries: the entries past that were not added.").arg(bound)
             : QStringLiteral("The playlist holds at most %1 entries: the entries of %2 past that were not added.")
                   .arg(bound, Source);
}

void ProccessAddedFiles(const QStringList &List, bool AskFreedb) {
  // Dropped, chosen in the library or sent from outside during a
  // conversion: added once it has returned.
  if (PlaylistEditsRefused()) {
    PendingOpenedFiles += List;
    return;
  }
  const QString first = List.value(0);
  if (!first.isEmpty() && GetSkinSourceKind(first) == 1) {
    InstallAndApplyCompressedSkin(first);
    return;
  }
  ProccessAndAddAllSupportedFilesToPlaylist(List, AskFreedb);
}

namespace {
// Paths one adding leaves out, with the reason: the first is shown once the
// adding is done, the others only counted, so that many refused paths give
// one message rather than one box after another.
struct TAddingRefusals {
  QString first;
  int more = 0;

  void Note(const QString &refusal) {
    if (first.isEmpty()) first = refusal;
    else ++more;
  }
  void Show() const {
    if (first.isEmpty()) return;
    QString text = first;
    if (more == 1) text += QStringLiteral("\n\n1 more file was left out as well.");
    else if (more > 1) text += QStringLiteral("\n\n%1 more files were left out as well.").arg(more);
    ShowError(text);
  }
};
}  // namespace

void ProccessAndAddAllSupportedFilesToPlaylist(const QStringList &List, bool AskFreedb) {
  (void)AskFreedb;  // the CD-data look-up uses it once CD tracks are filled
  TPlaylistItemList items;
  // One block for the lines of the paths given (an archive or a CUE sheet
  // may add more), not one ever larger block after another.
  items.reserve(size_t(std::min<qsizetype>(List.size(), MaxPlaylistEntries + 1)));
  TAddingRefusals refusals;
  {
    TAddingPauses pauses(List.size());
    for (qsizetype i = 0; i < List.size(); ++i) {
      // A close meanwhile adds none of them.
      if (pauses.Cancelled(i)) {
        PlayListBox.TakeEntriesRefused();
        return;
      }
      const QString &path = List[i];
      // Entries past what the playlist holds are not collected either.
      if (items.size() > size_t(MaxPlaylistEntries)) {
        PlayListBox.NoteEntriesRefused(1);
        continue;
      }
      if (IsCueSheetName(path)) {
        // A CUE sheet stands for its CD image: its tracks, read on the adding's worker.
        QStringList tracks;
        QString why;
        if (!RunAddingWork([&](const std::atomic<bool> &) { tracks = CueImageTrackNames(path, why); })) {
          PlayListBox.TakeEntriesRefused();
          return;
        }
        if (tracks.isEmpty()) refusals.Note(QStringLiteral("The CUE sheet %1 was not added: %2.").arg(path, why));
        for (const QString &track : tracks) AddEntryToItemList(items, NewAddedEntry(track));
        continue;
      }
      const VELMAP_AUDIOVIDEO_API_MediaFileType type = MediaFileTypeOfFile(path);
      if (type == VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES && !QFileInfo(path).exists()) {
        // A member named as "archive/member" (from a saved playlist) is one entry.
        AddEntryToItemList(items, NewAddedEntry(path));
      } else if (type == VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES) {
        QStringList members;
        const QString irregular = NotRegularFileText(QStringLiteral("archive"), path);
        if (!irregular.isEmpty()) {
          refusals.Note(irregular);
        } else if (QFileInfo(path).isFile()) {
          QString why;
          if (!ListArchiveForAdding(path, members, why)) {
            PlayListBox.TakeEntriesRefused();
            return;
          }
          if (!why.isEmpty()) refusals.Note(QStringLiteral("The archive %1 was not read: %2.").arg(path, why));
        }
        for (const QString &member : members)
          if (MediaFileTypeOfFile(member) != VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE)
            AddEntryToItemList(items, NewAddedEntry(path + QLatin1Char('/') + member));
      } else if (type != VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE) {
        AddEntryToItemList(items, NewAddedEntry(path));
      } else if (!IsUrl(path)) {
        // A device such as /dev/zero has no type to be played as; say why it
        // is left out rather than dropping it without a word.
        const QString irregular = NotRegularFileText(QStringLiteral("media file"), path);
        if (!irregular.isEmpty()) refusals.Note(irregular);
      }
    }
  }
  if (!items.empty()) {
    const bool alone = items.size() < 2;
    // The list the adding changes is on disk before it does.
    if (items.size() > size_t(AddingPartLines)) SavePlaylistBeforeLongAdding();
    PlayListBox.BeginUpdate();
    // Runs of plain entries are added together (in parts when long); a
    // playlist or an address among them is read in its place. The lines
    // move into the playlist: the adding never holds two copies of them.
    std::vector<TPlaylistLine *> run;
    const auto addRun = [&run] {
      PlayListBox.ReserveMoreLines(qsizetype(run.size()));
      AddEntriesInParts(qsizetype(run.size()),
                        [&run](qsizetype i) { AddPlaylistLine(PlayListBox, std::move(*run[size_t(i)])); });
      run.clear();
    };
    for (TPlaylistLine &line : items) {
      const QString &name = line.FileName();
      const VELMAP_AUDIOVIDEO_API_MediaFileType type = MediaFileTypeOfFile(name);
      if (type == VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE) continue;
      if (type == VELMAP_AUDIOVIDEO_API_mtShoutcastStream || type == VELMAP_AUDIOVIDEO_API_mtvpInputPLAYLIST) {
        addRun();
        if (LoadPlaylistFromFile(name, alone)) continue;
      }
      run.push_back(&line);
    }
    addRun();
    PlayListBox.EndUpdate();
    TellEntriesRefused(QString());
  }
  FreeItemList(items);
  refusals.Show();
  try {
    FillCDTracksFromCDDB(PlayListBox, AskFreedb);
  } catch (...) {
    // The CD lines keep the texts of their file names.
  }
  NotifyPlaylistChanged();
}

bool GetAllKnownSupportedFilesFromDirectories(const QString &Folder, QStringList &List, bool Recurse) {
  QStringList extensions;
  for (int k = 1; k < SupportedFileTypeCount(); ++k) extensions << SupportedFileTypes[k].Extension;
  TFolderWalk walk;
  // A tree's size is someone else's choice: walked once, on the adding's worker.
  if (!RunAddingWork([&](const std::atomic<bool> &Cancel) {
        walk = WalkFolderForExtensions(Folder, extensions, Recurse, MaxPlaylistEntries, &Cancel);
      }))
    return false;
  List += walk.Files;
  return true;
}

void AddFilesToPlayListWithOpenDialog() {
  if (PlaylistEditsRefused()) return;
  const QStringList files = PlaylistAddingHooks().ChooseFiles(QStringLiteral("Add Files To PlayList"),
                                                               Options_SongsDir.Value, OpenSongFilesDialogFilter);
  if (files.isEmpty()) return;
  TBusyCursor busy;
  ProccessAddedFiles(files, true);
  Options_SongsDir.Value = WithoutTrailingDelimiter(QFileInfo(files.first()).absolutePath());
}

void AddDirToPlayList() {
  if (PlaylistEditsRefused()) return;
  const QString folder = PlaylistAddingHooks().ChooseFolder(QStringLiteral("Add Directory To Playlist"),
                                                            QStringLiteral("/"));
  if (folder.isEmpty()) return;
  LastAddedFolder = folder;
  TBusyCursor busy;
  QStringList list;
  // The CD tracks of the folder (a CD drive's) come first.
  if (VELMAP_AUDIOVIDEO_API_GetCDTrackList) {
    CDTrackListDrive = folder + QStringLiteral("/Track00.CDA");
    VELMAP_AUDIOVIDEO_API_GetCDTrackList();
    list += CDTrackList;
    CDTrackList.clear();
  }
  if (!GetAllKnownSupportedFilesFromDirectories(folder, list, Options_PlaylistAddSubDirectories.Value)) return;
  ProccessAddedFiles(list, true);
  Options_SongsDir.Value = WithoutTrailingDelimiter(folder);
}

void AddURLToPlayList(const QString &URL) { GetPlaylistFileFromShoutcastServer(URL); }

void GetPlaylistFileFromShoutcastServer(const QString &URL) {
  if (!IsUrl(URL)) return;
  ProccessAddedFiles(QStringList{URL}, true);
}

namespace {
// Each path from outside (handed over or dropped) in its spelling on disk
// (a path that does not exist as a whole stays as given: its deepest
// existing folder would otherwise be added for one mistyped name; an address
// is no path), and whether it names a folder. File system work.
std::vector<bool> SurveyOpenedPaths(QStringList &Paths, const std::atomic<bool> &Cancel) {
  std::vector<bool> folders(size_t(Paths.size()), false);
  const FolderListingBatch listings;  // one listing per folder for the whole batch
  for (qsizetype i = 0; i < Paths.size() && !Cancel; ++i) {
    QString &path = Paths[i];
    if (path.isEmpty() || IsUrl(path)) continue;
    const QString expanded = ExpandPathToRealNames(path);
    // A path spelled as on disk keeps its string: a hand-over of 100,000
    // paths does not hold each twice.
    if (expanded != path && expanded.compare(path, Qt::CaseInsensitive) == 0) path = expanded;
    folders[size_t(i)] = QFileInfo(path).isDir();
  }
  return folders;
}

// The survey of Paths: for a long list on the adding's worker (false when a
// close ended the wait), for a list no longer than a part here, so that a
// close right after a hand-over or a drop still finds it added.
bool SurveyPaths(QStringList &Paths, std::vector<bool> &Folders) {
  const auto survey = [&](const std::atomic<bool> &Cancel) { Folders = SurveyOpenedPaths(Paths, Cancel); };
  if (Paths.size() > AddingPartLines) return RunAddingWork(survey);
  const std::atomic<bool> never{false};
  survey(never);
  return true;
}
}  // namespace

void DragFunc_PlaylistBox(const QStringList &FileNames) {
  QStringList names = FileNames;
  std::vector<bool> folders;
  if (!SurveyPaths(names, folders)) return;
  QStringList list;
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (!folders[size_t(i)]) AddFileToStringlist(names[i], list);
    else if (!GetAllKnownSupportedFilesFromDirectories(names[i], list, true)) return;
  }
  ProccessAddedFiles(list, true);
}

namespace {
bool AddingPendingFiles = false;

// Paths from outside refused because too many already waited.
qsizetype OpenedFilesRefused = 0;

// A command is under way: a dialog or prompt is open (its message loop would
// run the adding inside it, a prompt of the adding on top of the first), an
// earlier batch is being added, an Internet stream connects, or a conversion
// runs (it keeps the playlist's lines as they are until it returns).
bool CommandRunning() {
  return AddingPendingFiles || QApplication::activeModalWidget() || EngineConnectInProgress() ||
         PlaylistEditsRefused() || WorkerWaitRunning();
}

// Looks again a moment later while paths wait for a command to end.
void RetryPendingOpenedFilesLater() {
  static QTimer *retry = nullptr;
  if (!retry) {
    retry = new QTimer(qApp);
    retry->setSingleShot(true);
    retry->setInterval(PendingFilesRetryMs);
    QObject::connect(retry, &QTimer::timeout, &ProcessPendingOpenedFiles);
  }
  if (!retry->isActive()) retry->start();
}
}  // namespace

void ProcessPendingOpenedFiles() {
  if (FirstShowPending || PendingOpenedFiles.isEmpty()) return;
  if (CommandRunning()) {
    RetryPendingOpenedFilesLater();
    return;
  }
  struct Adding {
    Adding() { AddingPendingFiles = true; }
    ~Adding() { AddingPendingFiles = false; }
  } adding;
  // Paths that arrive while a batch is added (a prompt of the adding runs a
  // message loop) join the queue and are added after it, here.
  while (!PendingOpenedFiles.isEmpty()) {
    QStringList files = PendingOpenedFiles;
    PendingOpenedFiles.clear();
    // What each path names on disk (a close meanwhile adds none of them).
    std::vector<bool> folders;
    if (!SurveyPaths(files, folders)) return;
    // Each came on its own from outside: a compressed skin, a playlist file
    // (which replaces the list when it comes alone), an address and a folder
    // are each added on their own. Runs of other paths go together, so a
    // long command line is added in one pass and its CD tracks' disc is
    // looked up once. Sorted in parts first (a close meanwhile adds none),
    // so the adding's own edits are not refused by the pauses.
    std::vector<bool> alone = folders;
    {
      TAddingPauses pauses(files.size());
      for (qsizetype i = 0; i < files.size(); ++i) {
        if (pauses.Cancelled(i)) return;
        const QString &file = files[i];
        // A CUE sheet goes with the run (its extension would be probed as a video).
        if (alone[size_t(i)] || IsCueSheetName(file)) continue;
        const VELMAP_AUDIOVIDEO_API_MediaFileType type = MediaFileTypeOfFile(file);
        alone[size_t(i)] = GetSkinSourceKind(file) == 1 || type == VELMAP_AUDIOVIDEO_API_mtShoutcastStream ||
                           type == VELMAP_AUDIOVIDEO_API_mtvpInputPLAYLIST;
      }
    }
    QStringList run;
    const auto addRun = [&run] {
      if (!run.isEmpty()) ProccessAddedFiles(run, true);
      run.clear();
    };
    for (qsizetype i = 0; i < files.size(); ++i) {
      const QString &file = files[i];
      TestEventLog("adding", file);
      if (!alone[size_t(i)]) {
        run << file;
        continue;
      }
      addRun();
      // A folder given from outside adds its files, as a dropped one does.
      if (folders[size_t(i)]) {
        QStringList folderFiles;
        if (!GetAllKnownSupportedFilesFromDirectories(file, folderFiles, true)) return;
        if (!folderFiles.isEmpty()) ProccessAddedFiles(folderFiles, true);
      } else {
        ProccessAddedFiles(QStringList{file}, true);
      }
    }
    addRun();
  }
  if (OpenedFilesRefused > 0) {
    OpenedFilesRefused = 0;
    ShowMessage(PlaylistFullText(QString()));
  }
}

void QueueOpenedFile(const QString &Path) {
  if (PendingOpenedFiles.size() >= MaxPlaylistEntries) {
    ++OpenedFilesRefused;
  } else {
    PendingOpenedFiles.append(Path);
  }
  // One call from the message loop for a whole hand-over, not one per path.
  static bool queued = false;
  if (queued) return;
  queued = true;
  QTimer::singleShot(0, qApp, [] {
    queued = false;
    ProcessPendingOpenedFiles();
  });
}

// ---- Playlist files ------------------------------------------------------------------

namespace {

// The start's reading of the program's playlist file. The lines a part
// holds are the worker's until it queues them, the main thread's after.
struct TStartRead {
  std::thread Worker;
  std::mutex Lock;
  std::condition_variable PartAdded;
  int PartsWaiting = 0;  // queued, not yet added; under Lock
  std::atomic<bool> Cancel{false};
  // Main thread only.
  bool Stopped = false;  // what the worker queued before its end is dropped
  bool Reserved = false;
  // The list's changes at the start, and those the parts made: any others
  // (tags of lines drawn meanwhile) are for the automatic save.
  uint64_t GenerationAtStart = 0, PartChanges = 0;
};
std::shared_ptr<TStartRead> StartRead;

void PlaylistFileIsIn(bool ChangeWaiting = false) {
  TestEventLog("playlist-loaded", QString::number(PlayListBox.Count()));
  // Never before: the empty or half-read list would replace the stored one.
  StartPlaylistAutoSave(ChangeWaiting);
}

void AddStartReadPart(const std::shared_ptr<TStartRead> &Read, TPlaylistItemList &Part, qsizetype Expected) {
  if (Read->Stopped) return;
  PlayListBox.BeginUpdate();
  if (!Read->Reserved && Expected > 0) {
    PlayListBox.ReserveMoreLines(Expected - PlayListBox.Count());
    Read->Reserved = true;
  }
  const uint64_t before = PlayListBox.ContentGeneration();
  for (TPlaylistLine &line : Part) AddPlaylistLine(PlayListBox, std::move(line));
  Read->PartChanges += PlayListBox.ContentGeneration() - before;
  PlayListBox.EndUpdate();
  TPlaylistItemList().swap(Part);
  {
    std::lock_guard<std::mutex> lock(Read->Lock);
    --Read->PartsWaiting;
  }
  Read->PartAdded.notify_one();
  NotifyPlaylistChanged();
  TestEventLog("playlist-part", QString::number(PlayListBox.Count()));
}

void FinishStartRead(const std::shared_ptr<TStartRead> &Read, const TPlaylistFileRead &Result) {
  if (Read->Stopped) return;
  Read->Worker.join();
  StartRead.reset();
  const QString told = FinishPlaylistFileRead(ProgramPlaylistFileName(), Result, PlayListBox.Count());
  PlaylistFileIsIn(PlayListBox.ContentGeneration() - Read->GenerationAtStart != Read->PartChanges);
  // The editor shows once the settings are read: the current entry they
  // name is focused, as the editor's show does when the list is in first.
  if (PlaylistEditorForm && PlaylistEditorForm->isVisible()) FocusCurrentPlaylistEntry(PlayListBox);
  NotifyPlaylistChanged();
  ProcessPendingFilesSoon();
  if (!told.isEmpty()) ShowStartUpMessage(told);
}

}  // namespace

void ReadProgramPlaylistAtStart() {
  const QString file = ProgramPlaylistFileName();
  // No playlist file yet is a first start, not a failure: the playlist
  // starts empty. A file that exists but cannot be read is reported.
  if (!QFileInfo::exists(file) || !PlaylistFileToBeRead(file)) {
    PlaylistFileIsIn();
    return;
  }
  auto read = std::make_shared<TStartRead>();
  read->GenerationAtStart = PlayListBox.ContentGeneration();
  StartRead = read;
  const auto take = [read](TPlaylistItemList &Part, qsizetype Expected) {
    {
      std::unique_lock<std::mutex> lock(read->Lock);
      read->PartAdded.wait(lock, [&] { return read->Cancel || read->PartsWaiting < StartReadPartsWaiting; });
      if (read->Cancel) return false;
      ++read->PartsWaiting;
    }
    QueueCall(qApp, [read, part = std::move(Part), Expected]() mutable { AddStartReadPart(read, part, Expected); });
    return true;
  };
  try {
    read->Worker = std::thread([read, file, take] {
      NameOwnThread("vm5-plreader");
      const TPlaylistFileRead result =
          ReadPlaylistFileInParts(file, MaxPlaylistEntries, AddingPartLines, take, &read->Cancel);
      if (!result.Cancelled) QueueCall(qApp, [read, result] { FinishStartRead(read, result); });
    });
  } catch (...) {
    // No thread: read here, as before there was one.
    StartRead.reset();
    LoadPlaylistFile(PlayListBox, file, true);
    PlaylistFileIsIn();
  }
}

bool ProgramPlaylistReading() { return StartRead != nullptr; }

void StopProgramPlaylistRead() {
  if (!StartRead) return;
  const std::shared_ptr<TStartRead> read = std::move(StartRead);
  {
    std::lock_guard<std::mutex> lock(read->Lock);
    read->Cancel = true;
  }
  read->PartAdded.notify_all();
  read->Worker.join();
  read->Stopped = true;
  TestEventLog("playlist-read-stopped", QString::number(PlayListBox.Count()));
}

bool PlaylistAddingWaits() {
  return RunningPlaylistDownload || RunningAddingWork || AddingInParts || SortingInParts || StartRead;
}

bool PlaylistAddingInParts() { return AddingInParts; }

void CancelPlaylistAddingWait() {
  AddingWaitCancelled = true;
  StopProgramPlaylistRead();
  if (RunningPlaylistDownload) {
    RunningPlaylistDownload->Download.Cancel();
    RunningPlaylistDownload->Loop.quit();
  }
  if (RunningAddingWork) {
    RunningAddingWork->Cancel = true;
    RunningAddingWork->Loop.quit();
    // An exit from inside the wait never returns to it: the work ends here.
    RunningAddingWork->Join();
  }
}

bool LoadPlaylistFromFile(const QString &FileName, bool ClearFirst) {
  if (IsOwnPlaylistFile(FileName)) {
    const QString refusal = PlaylistFileRefusal(FileName, false);
    if (!refusal.isEmpty()) {
      ShowMessage(refusal);
      return true;
    }
    if (!PlaylistFileToBeRead(FileName)) return true;
    // Read on the adding's worker (a close meanwhile reads nothing, the list
    // stays as it was), its lines then moved into the list as any adding's.
    TPlaylistItemList lines;
    TPlaylistFileRead read;
    const int room = MaxPlaylistEntries - (ClearFirst ? 0 : PlayListBox.Count());
    const auto collect = [&lines](TPlaylistItemList &Part, qsizetype Expected) {
      if (lines.empty() && Expected > 0) lines.reserve(size_t(Expected));
      std::move(Part.begin(), Part.end(), std::back_inserter(lines));
      return true;
    };
    if (!RunAddingWork([&](const std::atomic<bool> &Cancel) {
          read = ReadPlaylistFileInParts(FileName, room, AddingPartLines, collect, &Cancel);
        }) ||
        read.Cancelled)
      return true;
    if (!read.Opened) {
      ShowStartUpMessage(QStringLiteral("Loading Playlist Failed..."));
      return true;
    }
    const int added = int(lines.size());
    PlayListBox.BeginUpdate();
    // The list the adding replaces is on disk before it goes.
    if (added > AddingPartLines) SavePlaylistBeforeLongAdding();
    if (ClearFirst) RemoveAllPlaylistEntries(PlayListBox);
    PlayListBox.ReserveMoreLines(added);
    AddEntriesInParts(added, [&lines](qsizetype i) { AddPlaylistLine(PlayListBox, std::move(lines[size_t(i)])); });
    PlayListBox.EndUpdate();
    TPlaylistItemList().swap(lines);
    const QString told = FinishPlaylistFileRead(FileName, read, added);
    if (!told.isEmpty()) ShowStartUpMessage(told);
    return true;
  }
  TPlaylistReading reading;
  TReadEntries records;
  bool fileRead = false;
  if (!ReadPlaylistRecords(FileName, 0, reading, records, fileRead)) return false;
  if (!fileRead) return true;
  PlayListBox.BeginUpdate();
  // The list the adding replaces is on disk before it goes.
  if (records.Size() > AddingPartLines) SavePlaylistBeforeLongAdding();
  if (ClearFirst) RemoveAllPlaylistEntries(PlayListBox);
  // The lines move into the playlist, with room made for them once.
  PlayListBox.ReserveMoreLines(records.Size());
  AddEntriesInParts(records.Size(), [&records](qsizetype) { AddPlaylistLine(PlayListBox, records.TakeNext()); });
  PlayListBox.EndUpdate();
  TellEntriesRefused(FileName);
  return true;
}

bool SavePlaylistToFile(const QString &FileName) {
  const QString extension = ExtractFileExtension(FileName).toUpper();
  int index = -1;
  try {
    index = FindInputPluginForExtension(extension);
  } catch (...) {
    index = -1;
  }
  if (index < 0) {
    SavePlaylistFile(PlayListBox, QFileInfo(FileName).path() + QLatin1Char('/') +
                                      QFileInfo(FileName).completeBaseName() + QStringLiteral(".vpl"));
    return true;
  }
  if (InputPluginType(index) != PlaylistPluginType) return false;
  tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *plugin = InputPluginTable.LoadedInputPlugins.value(index);
  // Playlist plug-ins write text with one name per line: a name holding a
  // line break would break the file, so its entry is left out.
  TPlaylistStream stream;
  int leftOut = 0;
  for (int i = 0; i < PlayListBox.Count(); ++i) {
    const TPlayListBoxItem &item = PlayListBox.Item(i);
    if (HoldsLineBreak(item.PlaylistItemFileName)) ++leftOut;
    else WritePlayListBoxItem(stream, item);
  }
  int32_t result = PluginCallFailed;
  try {
    CallInputPluginBegin(plugin);
    SetInputPluginSaveRecords(plugin, stream.Data);
    result = CallInputPluginExtractFile(plugin, FileName, QString());
    CallInputPluginFinish(plugin);
  } catch (...) {
    // A failing plug-in writes nothing.
  }
  if (result == PluginCallFailed)
    ShowMessage(QStringLiteral(" Saving is not supported for ") + extension + QStringLiteral(" files"));
  else if (result != 0)
    ShowMessage(QStringLiteral("Saving Playlist Failed...\n") + FileName);
  else if (leftOut > 0)
    ShowMessage(LeftOutEntriesMessage(leftOut, FileName));
  return true;
}

QString BuildPlaylistDialogFilter(const QString &Filter, int FilterIndex) {
  const QList<QPair<QString, QString>> entries = FilterEntries(Filter);
  if (FilterIndex < 1 || FilterIndex > entries.size()) return QString();
  const QString firstMask = entries[FilterIndex - 1].second.section(QLatin1Char(';'), 0, 0).trimmed();
  const int dot = int(firstMask.lastIndexOf(QLatin1Char('.')));
  if (dot < 0) return QString();
  const QString extension = firstMask.mid(dot);
  if (extension.contains(QLatin1Char('?')) || extension.contains(QLatin1Char('*'))) return QString();
  return extension;
}

QString DialogFilterForQt(const QString &Filter) {
  QStringList parts;
  for (const auto &entry : FilterEntries(Filter)) {
    QString masks = entry.second;
    masks.replace(QLatin1Char(';'), QLatin1Char(' '));
    parts.append(entry.first + QStringLiteral(" (") + masks + QLatin1Char(')'));
  }
  return parts.join(QStringLiteral(";;"));
}

void LoadPlaylistCommand() {
  if (PlaylistEditsRefused()) return;
  const QString file = PlaylistAddingHooks().ChoosePlaylistToOpen(QStringLiteral("Load PlayList"),
                                                                  OpenPlaylistFileDialogFilter);
  if (!file.isEmpty()) LoadPlaylistFromFile(file, true);
  NotifyPlaylistChanged();
}

void SavePlaylistCommand() {
  // A playlist being read uses the plug-in a save would call.
  if (PlaylistAddingWaits()) return;
  int filterIndex = 1;
  QString name = PlaylistAddingHooks().ChoosePlaylistToSave(QStringLiteral("Save PlayList"),
                                                            SavePlaylistFileDialogFilter, filterIndex);
  if (name.isEmpty()) return;
  // A name typed with a playlist extension is saved in that format; any
  // other name gets the extension of the chosen filter entry.
  const QString extension =
      IsPlaylistFileName(name) ? QString() : BuildPlaylistDialogFilter(SavePlaylistFileDialogFilter, filterIndex);
  if (!extension.isEmpty()) {
    const QFileInfo info(name);
    name = info.path() + QLatin1Char('/') + info.completeBaseName() + extension;
  }
  SavePlaylistToFile(name);
}
