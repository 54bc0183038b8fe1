#pragma once
// Every way of putting entries into the playlist ends here: the add-files
// and add-folder dialogs, an address from the open-URL dialog, files dropped
// on the deck or the playlist window, the command line and later starts. The
// paths are collected in a list and handed to ProccessAddedFiles, which
// applies a compressed skin or adds the entries: archives are expanded into
// their members, playlist files of other formats are read through the input
// plug-ins, a CUE sheet stands for the tracks of its CD image (BassCD.h),
// and the rest become new entries. Loading and saving the playlist
// as a file of any playlist type is here too. Nothing here starts playback.
// Main thread only.
//
// Playlists inside playlists are followed only among the lines just read, a
// few levels deep and never twice the same file, so a playlist can neither
// replace the user's list by surprise nor recurse for ever.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// How deep playlists named inside playlists are followed.
constexpr int NestedPlaylistDepthLimit = 4;

// The folder last chosen in the add-folder dialog; empty at start.
extern QString LastAddedFolder;

// The filters of the open-song, open-playlist and save-playlist dialogs
// ("Description|*.a;*.b|..." pairs), set at start-up by SetPlaylistDialogFilters.
extern QString OpenSongFilesDialogFilter;
extern QString OpenPlaylistFileDialogFilter;
extern QString SavePlaylistFileDialogFilter;
void SetPlaylistDialogFilters();

// What the adding asks of windows and dialogs. The playlist editor fills the
// hooks when it is created; tests replace the choosers so nothing modal opens.
struct TPlaylistAddingHooks {
  // Loads the skin at this absolute path (the deck's LoadVELMAPSkin): the
  // stored name of the skin that shows then, empty when it was refused.
  std::function<QString(const QString &SkinPath)> LoadSkin;
  // The list changed: scroll bar shown, list and window repainted.
  std::function<void()> PlaylistChanged;
  // The open-files dialog: the chosen files, empty when cancelled.
  std::function<QStringList(const QString &Title, const QString &StartFolder, const QString &Filter)> ChooseFiles;
  // The folder dialog: the chosen folder, empty when cancelled.
  std::function<QString(const QString &Caption, const QString &StartFolder)> ChooseFolder;
  // The open-playlist dialog: the chosen file, empty when cancelled.
  std::function<QString(const QString &Title, const QString &Filter)> ChoosePlaylistToOpen;
  // The save-playlist dialog: the chosen name (empty when cancelled) and the
  // 1-based index of the chosen filter entry.
  std::function<QString(const QString &Title, const QString &Filter, int &FilterIndex)> ChoosePlaylistToSave;
};
TPlaylistAddingHooks &PlaylistAddingHooks();

// Appends Path to List.
void AddFileToStringlist(const QString &Path, QStringList &List);
// A compressed skin as the first name is installed and applied (the other
// names are ignored); otherwise every name is added.
void ProccessAddedFiles(const QStringList &List, bool AskFreedb);
void ProccessAndAddAllSupportedFilesToPlaylist(const QStringList &List, bool AskFreedb);
// Appends the files of Folder (and its sub-folders when Recurse) whose
// extension is in the supported-file-type table, grouped by extension in
// table order; the CD row is left out. One walk (WalkFolderForExtensions,
// no further than MaxPlaylistEntries files) on the adding's worker while
// this waits. False, with nothing appended, when a close ended the wait.
bool GetAllKnownSupportedFilesFromDirectories(const QString &Folder, QStringList &List, bool Recurse);

// Copies a compressed skin into the "skins" folder unless it lies there
// already, remembers it as the skin to load and loads it.
void InstallAndApplyCompressedSkin(const QString &SkinFile);
// True when Path lies inside Folder, both compared as canonical paths.
bool IsPathInsideFolder(const QString &Path, const QString &Folder);

// The two add dialogs.
void AddFilesToPlayListWithOpenDialog();
void AddDirToPlayList();
// An Internet address goes to the playlist (a playlist behind it is read);
// other text is ignored.
void AddURLToPlayList(const QString &URL);
void GetPlaylistFileFromShoutcastServer(const QString &URL);
// Dropped names: folders are scanned with their sub-folders. Which names
// are folders is looked up as for paths from outside (below).
void DragFunc_PlaylistBox(const QStringList &FileNames);

// Paths opened from outside (command line, later starts) wait in
// PendingOpenedFiles until the deck's first show has started the engine and
// the plug-ins; this adds and empties them once that is done. While a
// command runs (a dialog or prompt is open, a batch is being added, a stream
// connects) they wait for it to end, looked at again every
// PendingFilesRetryMs: never is an adding run inside another. Each path's
// spelling on disk (ExpandPathToRealNames) and whether it names a folder are
// looked up for the whole batch at once: on the adding's worker when it is
// longer than AddingPartLines.
constexpr int PendingFilesRetryMs = 200;
void ProcessPendingOpenedFiles();
// Paths handed over from outside (the external-control form's OpenFile), in
// order, waiting for ProcessPendingOpenedFiles. Runs of plain media paths
// are added together; a compressed skin, a playlist file, an address and a
// folder each on their own.
extern QStringList PendingOpenedFiles;
// Queues a path from outside and has it added from the message loop. Paths
// past MaxPlaylistEntries waiting at once are refused, with one message.
void QueueOpenedFile(const QString &Path);

// Playlist files of every type: the program's own ".vpl" or a playlist
// plug-in's format. False when no playlist format claims the file. A playlist
// behind an http(s) address is downloaded, and a local one read, on a worker
// thread while the call waits in a local event loop (windows keep painting,
// the busy cursor shows); a close meanwhile reads nothing.
bool LoadPlaylistFromFile(const QString &FileName, bool ClearFirst);
// An adding waits: for the download of a playlist behind an address, for
// the reading of a playlist file, the walk of a folder, the reading of a CUE
// sheet's image or the survey of more paths from outside than a part (on a
// worker thread), or while it sorts or adds a long
// run of paths in parts of AddingPartLines (the events processed between
// two, so the windows repaint). Meanwhile the playlist's edits are
// refused (PlaylistEditsRefused: paths from outside and drops wait in
// PendingOpenedFiles) and no second download or reading starts.
constexpr int AddingPartLines = 2000;
bool PlaylistAddingWaits();
// A long run of entries is being added in parts: the list is half added.
bool PlaylistAddingInParts();
// The program's own playlist file (velmap5.vpl) at start: read on a thread
// of ours ("vm5-plreader"), which hands its lines over a part
// (AddingPartLines) at a time, at most StartReadPartsWaiting parts ahead;
// the main thread adds each part as it comes, the windows repaint between
// two, so the start never waits for the file. Meanwhile the playlist's edits
// are refused (PlaylistAddingWaits: drops and paths from outside wait) and
// nothing saves the list. Once it is in: the file is noted as read
// (OwnFiles), a damaged or full one kept as .bak, the automatic save
// started, the remembered current entry focused (once the settings are
// read), the waiting paths added and its message told (held while the
// start runs). No file: the automatic save starts at once.
constexpr int StartReadPartsWaiting = 2;
void ReadProgramPlaylistAtStart();
bool ProgramPlaylistReading();
// Ends that reading (every road out): the thread is joined, the parts not
// yet added are dropped, and the half-read list is never saved (its
// automatic save never started), so the file stays as it was.
void StopProgramPlaylistRead();
// Ends that wait at once (the program's close): a download, reading, walk
// or survey reads nothing (the list stays as it was) and shows no box, the
// sorting of a long list of paths stops and adds none of them, an adding in
// parts adds its remaining lines without pausing; the close comes again
// after the adding has returned. Work under way is joined before this returns.
void CancelPlaylistAddingWait();
// Runs Work on the adding's worker thread ("vm5-adding") while this waits in
// a local event loop (the windows keep painting, the busy cursor shows) as
// the waits above: Work looks at Cancel often and stops once it is set (a
// close, the program's end). True when Work ran to its end uncancelled.
// Inside another such wait, or off the application's thread, Work runs here.
bool RunAddingWork(const std::function<void(const std::atomic<bool> &Cancel)> &Work);
// The message for entries past MaxPlaylistEntries (PlaylistEntry.h) that
// were not added; Source names the playlist file they came from, if any.
QString PlaylistFullText(const QString &Source);
bool SavePlaylistToFile(const QString &FileName);
// The extension (with its dot) of the first mask of entry FilterIndex
// (1-based) of a dialog filter; empty for a wildcard extension or a missing entry.
QString BuildPlaylistDialogFilter(const QString &Filter, int FilterIndex);
// A dialog filter in Qt's form: "Description (*.a *.b);;...".
QString DialogFilterForQt(const QString &Filter);

// The playlist window's load and save commands.
void LoadPlaylistCommand();
void SavePlaylistCommand();
