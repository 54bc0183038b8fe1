#pragma once
// Input plug-in host: loads "inputplugins/vpinput_*.so", calls their entry
// points under a guard, finds the plug-in for an extension, and builds the
// archive, picture and skin-archive helpers on top. Main thread only, but for
// the archive helpers (see there).
//
// The engine fills InputPluginTable at its start (LoadInputPlugin for every
// file of ListInputPluginFiles) and empties it at shut-down, last first; the
// file-type table reads each plug-in's formats through ReadInputPluginInfo.
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

#include "plugins/ArchiveMemberNames.h"
#include "vpinput_plugin.h"

// One loaded plug-in library.
struct tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure {
  QString FileName;                             // absolute path of the library
  void *LibHandle = nullptr;                    // dlopen handle
  Tvpinput_plugin_structure *Plugin = nullptr;  // the plug-in's own record
  Tvpinput_Set_Cancel_Query SetCancelQuery = nullptr;  // its optional second export
  bool Loaded = false;                          // library loaded and record obtained
};

// Every input plug-in of the running engine, in loading order.
struct VELMAP_input_PLUGIN_DLL_Table {
  int LoadedInputPluginCount = 0;
  QList<tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *> LoadedInputPlugins;
};
extern VELMAP_input_PLUGIN_DLL_Table InputPluginTable;

// A host-side copy of a plug-in's information record (texts copied, the
// format count capped at VPINPUT_MAX_FORMATS, NULL texts read as "").
struct TInputPluginFormat {
  QString Description;
  QString Extension;
};
struct TInputPluginInfo {
  uint32_t Version = 0;
  uint32_t Flags = 0;  // VPINPUT_FLAG_*
  QString Description;
  uint32_t PluginType = 0;
  QString SearchFolder;
  QList<TInputPluginFormat> Formats;
};

// "inputplugins" under the program folder, and the "vpinput_*.so" files in
// it (names compared without regard to case), as absolute paths sorted by name.
QString InputPluginFolder();
QStringList ListInputPluginFiles();

// Loads a library into a new record (an old one in the variable is unloaded
// first). A relative path is taken relative to the program folder, never to
// the working folder. Failures are silent: false, and the variable is null.
bool LoadInputPlugin(tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *&Record,
                     const QString &FilePath, uint64_t MainWindowHandle);
// Releases the library and frees the record without calling the plug-in.
void UnloadInputPlugin(tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *&Record);

// Loads every file of ListInputPluginFiles into InputPluginTable (engine start)
// and unloads them all, last first (engine shut-down).
void LoadAllInputPlugins(uint64_t MainWindowHandle);
void UnloadAllInputPlugins();

// Copies the plug-in's information record; false when the record is missing,
// not loaded or has no information.
bool ReadInputPluginInfo(const tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Record,
                         TInputPluginInfo &Info);

// Guarded calls: 65535 when the record is missing, not loaded, the entry is
// not provided or fails inside; Finish drops failures.
int32_t CallInputPluginBegin(tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Record);
int32_t CallInputPluginOpenFile(tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Record,
                                const QString &FileName);
int32_t CallInputPluginExtractFile(tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Record,
                                   const QString &OutputFileName,
                                   const QString &OutputDirectory);
void CallInputPluginFinish(tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Record);

// The playlist records of the plug-in's last OpenFile, copied out of its
// result record; false when it offers no result. Between Begin and Finish only.
bool ReadInputPluginResultRecords(tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Record,
                                  QByteArray &Records);
// The same records where the plug-in keeps them, not copied (a long list's
// records are megabytes): valid until Finish.
bool ViewInputPluginResultRecords(tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Record,
                                  QByteArrayView &Records);
// Hands playlist records to a playlist plug-in before ExtractFile saves them;
// false when it offers no result record. The bytes must live until the
// ExtractFile call has returned.
bool SetInputPluginSaveRecords(tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Record,
                               const QByteArray &Records);

// Index into InputPluginTable of the first plug-in (in loading order) with a
// format whose extension equals Extension ignoring case; -1 when none.
int FindInputPluginForExtension(const QString &Extension);
// The plug-in's type, or -1 when the index is out of range or unreadable.
int InputPluginType(int Index);

// Archive helpers (archive plug-ins, type 2): an archive's size is someone
// else's choice, so the main thread never reads one. Called there, a plug-in
// that declares VPINPUT_FLAG_THREAD_SAFE is used on a thread of ours
// ("vm5-archive") while the main thread waits in a local event loop that
// repaints (src/core/WorkerWait); a close or another road out ends the wait,
// breaks the use off and the helper returns false with
// LastArchiveUseCancelled() set, nothing of the use left on disk. A plug-in
// that does not declare it is called on the main thread only, as its
// contract says (false elsewhere). On another thread a thread-safe plug-in is
// used right there, and Cancel (may be null) breaks the use off. Uses never
// overlap: one waits for the other.
bool ListArchiveEntries(const QString &ArchiveFile, QStringList &Entries,
                        const std::atomic<bool> *Cancel = nullptr);
bool ExtractArchiveEntries(const QString &ArchiveFile, const QString &MemberMask,
                           const QString &OutputFolder, const std::atomic<bool> *Cancel = nullptr);
bool ExtractAllArchiveEntries(const QString &ArchiveFile, const QString &OutputFolder,
                              const std::atomic<bool> *Cancel = nullptr);
// True when the archive plug-in for ArchiveFile may be used off the main
// thread (VPINPUT_FLAG_THREAD_SAFE).
bool ArchivePluginRunsOnAnyThread(const QString &ArchiveFile);
// Why this thread's last ListArchiveEntries or ExtractArchiveEntries failed,
// as the end of a sentence ("it holds a member whose name leads outside its
// folder..."); empty after a success, a cancel or a failure the plug-in did
// not explain.
QString LastArchiveExtractionFailure();
// Whether this thread's last archive use was broken off (a road out).
bool LastArchiveUseCancelled();

// Picture helper (picture plug-ins, type 3): the bitmap gets a copy.
bool LoadPictureThroughInputPlugin(const QString &PictureFile, QImage &Bitmap);

// Skin-archive helpers (type 4). SkinArchiveMasks holds "folder/*.ext" masks.
extern QStringList *SkinArchiveMasks;
void BuildSkinArchiveMaskList();
void FreeSkinArchiveMaskList();
int FindSkinArchivePlugin(const QString &FileName, bool ByExtension);
bool ExtractFileFromSkinArchive(const QString &SkinArchiveFile, const QString &OutputFolder);

// Temporary folders. "tempunzipped" under the program folder.
QString TempUnzippedFolder();
// True when Path, with every link resolved, lies inside "tempunzipped".
bool IsInsideTempUnzipped(const QString &Path);
// Deletes everything inside Folder, keeping Folder; links are removed, never
// followed. Does nothing unless Folder is "tempunzipped" or lies inside it.
void DeleteFolderContents(const QString &Folder);
// True when the file does not exist or was deleted.
bool DeleteFileIfExists(const QString &FileName);
