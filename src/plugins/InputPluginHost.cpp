/*
 * Loads the input plug-in libraries of the program's "inputplugins" folder into the global
 * InputPluginTable, wraps each entry point in a guarded call, and finds plug-ins by extension and
 * type through fresh copies of their information records. Archive helpers send every use through
 * RunArchiveUse, which picks the thread, and UseArchivePlugin, which takes a process-wide turn so
 * one Begin, call and Finish sequence runs at a time. Each use's outcome goes to thread-local
 * state that LastArchiveExtractionFailure and LastArchiveUseCancelled read back. Picture and
 * skin-archive helpers call the plug-in directly on the calling thread and end with Finish. The
 * folder-clearing helper resolves links first and acts only on "tempunzipped" or below it.
 */
#include "plugins/InputPluginHost.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <filesystem>
#include <functional>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/ProgramPaths.h"
#include "core/WorkerWait.h"
#include "plugins/ArchiveBounds.h"
#include "plugins/ArchiveMemberNames.h"
#include "plugins/PlaylistEntry.h"

// The count is raised and reset alongside the list, so the two stay equal while only
// LoadAllInputPlugins and UnloadAllInputPlugins change them.
VELMAP_input_PLUGIN_DLL_Table InputPluginTable;
// Null until BuildSkinArchiveMaskList allocates it; FreeSkinArchiveMaskList deletes it and sets it
// back to null, so readers must check for null.
QStringList *SkinArchiveMasks = nullptr;

namespace {

using TLoadedInputPlugin = tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure;

// Largest result the host copies out of a plug-in: playlist records and
// pictures beyond this are treated as a faulty plug-in.
constexpr uint64_t MaxResultBytes = uint64_t(1) << 30;
// With the stride check below, a square picture at this side and the tightest stride is 16384 ×
// 16384 × 4 bytes, exactly MaxResultBytes, so it still passes.
constexpr int32_t MaxPictureSide = 16384;

bool IsCallable(const TLoadedInputPlugin *Record) {
  return Record != nullptr && Record->Loaded && Record->Plugin != nullptr;
}

// A text from the plug-in; NULL reads as "".
QString PluginText(const char *Text) { return Text ? QString::fromUtf8(Text) : QString(); }

// ".zip" for "/a/b.ZIP" keeps its case; "" when the name has no extension.
QString FileExtension(const QString &FileName) {
  const QString Suffix = QFileInfo(FileName).suffix();
  return Suffix.isEmpty() ? QString() : QLatin1Char('.') + Suffix;
}

TLoadedInputPlugin *PluginAt(int Index) {
  if (Index < 0 || Index >= InputPluginTable.LoadedInputPlugins.size()) return nullptr;
  return InputPluginTable.LoadedInputPlugins[Index];
}

// The plug-in for the file's extension when it has the wanted type.
TLoadedInputPlugin *PluginForFileOfType(const QString &FileName, uint32_t Type) {
  // Only the first plug-in for the extension is checked: if its type differs, the result is null
  // even when a later plug-in of the wanted type lists the same extension.
  const int Index = FindInputPluginForExtension(FileExtension(FileName));
  if (Index < 0 || InputPluginType(Index) != int(Type)) return nullptr;
  return PluginAt(Index);
}

// Example: "out//" becomes "out" and "a\\" becomes "a"; "/" becomes "", so a later join with '/'
// gives "/name".
QString WithoutTrailingDelimiter(QString Text) {
  while (Text.endsWith(QLatin1Char('/')) || Text.endsWith(QLatin1Char('\\'))) Text.chop(1);
  return Text;
}

// The canonical form of a path that exists, else "".
QString CanonicalPath(const QString &Path) { return QFileInfo(Path).canonicalFilePath(); }

}  // namespace

QString InputPluginFolder() { return ProgramFolderPath() + QStringLiteral("/inputplugins"); }

// Hidden files are listed too; the name sort sets the loading order, and the prefix and ".so"
// tests ignore case, so "VPInput_Zip.SO" is taken.
QStringList ListInputPluginFiles() {
  QStringList Files;
  const QFileInfoList Entries =
      QDir(InputPluginFolder()).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QFileInfo &Entry : Entries) {
    const QString Name = Entry.fileName();
    if (Name.startsWith(QLatin1String("vpinput_"), Qt::CaseInsensitive) &&
        Name.endsWith(QLatin1String(".so"), Qt::CaseInsensitive))
      Files.append(Entry.absoluteFilePath());
  }
  return Files;
}

bool LoadInputPlugin(TLoadedInputPlugin *&Record, const QString &FilePath,
                     uint64_t MainWindowHandle) {
  // Unloading first frees the old library even when this load then fails, which is why the
  // variable ends null on failure.
  if (Record) UnloadInputPlugin(Record);
  // dlopen resolves a relative path against the working folder, which is not
  // ours to trust: plug-ins only ever come from below the program folder.
  QString Path = QDir::fromNativeSeparators(FilePath);
  // Example: "zip.so" becomes "<program folder>/zip.so"; cleanPath then folds "." and ".." parts
  // and doubled slashes.
  if (QDir::isRelativePath(Path)) Path = ProgramFolderPath() + QLatin1Char('/') + Path;
  Path = QDir::cleanPath(Path);

  // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps this
  // library's symbols from resolving those of libraries loaded later.
  void *Library = dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!Library) return false;
  // A missing export, a null record or an exception from the export is treated as a failed load
  // and the library is closed again.
  auto Export = reinterpret_cast<Tvpinput_Plugin_Interface>(dlsym(Library, VPINPUT_EXPORT_NAME));
  Tvpinput_plugin_structure *Plugin = nullptr;
  if (Export) {
    try {
      Plugin = Export();
    } catch (...) {
      Plugin = nullptr;
    }
  }
  if (!Plugin) {
    dlclose(Library);
    return false;
  }
  // Written before the host record exists, so the plug-in sees both handles from its first entry
  // call.
  Plugin->HostWindowHandle = MainWindowHandle;
  Plugin->ModuleHandle = Library;
  Record = new TLoadedInputPlugin;
  Record->FileName = Path;
  Record->LibHandle = Library;
  Record->Plugin = Plugin;
  // Null when the library does not export it; UseArchivePlugin then gives the plug-in no cancel
  // callback.
  Record->SetCancelQuery =
      reinterpret_cast<Tvpinput_Set_Cancel_Query>(dlsym(Library, VPINPUT_SET_CANCEL_QUERY_NAME));
  Record->Loaded = true;
  return true;
}

void UnloadInputPlugin(TLoadedInputPlugin *&Record) {
  if (!Record) return;
  if (Record->LibHandle) dlclose(Record->LibHandle);
  delete Record;
  Record = nullptr;
}

void LoadAllInputPlugins(uint64_t MainWindowHandle) {
  // Clearing first makes a second call reload rather than append duplicates.
  UnloadAllInputPlugins();
  for (const QString &File : ListInputPluginFiles()) {
    TLoadedInputPlugin *Record = nullptr;
    // A file that fails to load is skipped silently and the rest still load.
    if (LoadInputPlugin(Record, File, MainWindowHandle)) {
      InputPluginTable.LoadedInputPlugins.append(Record);
      InputPluginTable.LoadedInputPluginCount++;
    }
  }
}

void UnloadAllInputPlugins() {
  while (!InputPluginTable.LoadedInputPlugins.isEmpty()) {
    // takeLast unloads in reverse loading order, the last loaded first.
    TLoadedInputPlugin *Record = InputPluginTable.LoadedInputPlugins.takeLast();
    UnloadInputPlugin(Record);
  }
  InputPluginTable.LoadedInputPluginCount = 0;
}

bool ReadInputPluginInfo(const TLoadedInputPlugin *Record, TInputPluginInfo &Info) {
  if (!IsCallable(Record) || !Record->Plugin->Info) return false;
  const Tvpinput_plugin_INFO &Source = *Record->Plugin->Info;
  // Resetting the whole copy keeps formats of an earlier read out of a reused Info.
  Info = TInputPluginInfo();
  Info.Version = Source.Version;
  Info.Flags = Source.Flags;
  Info.Description = PluginText(Source.Description);
  Info.PluginType = Source.PluginType;
  Info.SearchFolder = PluginText(Source.SearchFolder);
  const uint32_t Count = std::min<uint32_t>(Source.FormatCount, VPINPUT_MAX_FORMATS);
  // A null format array is accepted only with a count of zero; otherwise the result is false, with
  // the other fields already filled in.
  if (Count > 0 && !Source.Formats) return false;
  for (uint32_t i = 0; i < Count; ++i)
    Info.Formats.append({PluginText(Source.Formats[i].Description),
                         PluginText(Source.Formats[i].Extension)});
  return true;
}

int32_t CallInputPluginBegin(TLoadedInputPlugin *Record) {
  if (!IsCallable(Record) || !Record->Plugin->Begin) return VPINPUT_RESULT_FAILED;
  // catch(...) turns a C++ exception thrown out of Begin into VPINPUT_RESULT_FAILED; the same
  // pattern guards the calls below.
  try {
    return Record->Plugin->Begin();
  } catch (...) {
    return VPINPUT_RESULT_FAILED;
  }
}

int32_t CallInputPluginOpenFile(TLoadedInputPlugin *Record, const QString &FileName) {
  if (!IsCallable(Record) || !Record->Plugin->OpenFile) return VPINPUT_RESULT_FAILED;
  const QByteArray Name = FileName.toUtf8();  // constData() is "" when empty, never NULL
  try {
    return Record->Plugin->OpenFile(Name.constData());
  } catch (...) {
    return VPINPUT_RESULT_FAILED;
  }
}

int32_t CallInputPluginExtractFile(TLoadedInputPlugin *Record, const QString &OutputFileName,
                                   const QString &OutputDirectory) {
  if (!IsCallable(Record) || !Record->Plugin->ExtractFile) return VPINPUT_RESULT_FAILED;
  // Both UTF-8 buffers live until ExtractFile returns, so the pointers are valid only during the
  // call.
  const QByteArray Name = OutputFileName.toUtf8();
  const QByteArray Folder = OutputDirectory.toUtf8();
  try {
    return Record->Plugin->ExtractFile(Name.constData(), Folder.constData());
  } catch (...) {
    return VPINPUT_RESULT_FAILED;
  }
}

void CallInputPluginFinish(TLoadedInputPlugin *Record) {
  if (!IsCallable(Record) || !Record->Plugin->Finish) return;
  try {
    Record->Plugin->Finish();
  } catch (...) {
  }
}

bool ViewInputPluginResultRecords(TLoadedInputPlugin *Record, QByteArrayView &Records) {
  Records = QByteArrayView();
  if (!IsCallable(Record) || !Record->Plugin->ResultStream) return false;
  const Tvpinput_plugin_Result &Result = *Record->Plugin->ResultStream;
  // A zero size is a valid empty result, true with an empty view, even when the data pointer is
  // null.
  if (Result.RecordSize == 0) return true;
  // Missing data for a non-zero size, or more than 1 GiB, counts as no result: false with the view
  // left empty.
  if (!Result.RecordData || Result.RecordSize > MaxResultBytes) return false;
  Records = QByteArrayView(reinterpret_cast<const char *>(Result.RecordData), qsizetype(Result.RecordSize));
  return true;
}

bool ReadInputPluginResultRecords(TLoadedInputPlugin *Record, QByteArray &Records) {
  QByteArrayView InPlace;
  const bool Offered = ViewInputPluginResultRecords(Record, InPlace);
  // Copied even on false, which then gives an empty array.
  Records = InPlace.toByteArray();
  return Offered;
}

bool SetInputPluginSaveRecords(TLoadedInputPlugin *Record, const QByteArray &Records) {
  if (!IsCallable(Record) || !Record->Plugin->ResultStream) return false;
  Tvpinput_plugin_Result &Result = *Record->Plugin->ResultStream;
  Result.SaveData = reinterpret_cast<const uint8_t *>(Records.constData());
  Result.SaveSize = uint64_t(Records.size());
  return true;
}

int FindInputPluginForExtension(const QString &Extension) {
  // Extensions from FileExtension carry the dot, so only formats written with it, such as ".zip",
  // match them.
  if (Extension.isEmpty()) return -1;
  for (int i = 0; i < InputPluginTable.LoadedInputPlugins.size(); ++i) {
    TInputPluginInfo Info;
    // The information record is copied anew for every plug-in on every lookup; plug-ins without
    // one are skipped.
    if (!ReadInputPluginInfo(InputPluginTable.LoadedInputPlugins[i], Info)) continue;
    for (const TInputPluginFormat &Format : Info.Formats)
      if (Format.Extension.compare(Extension, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

int InputPluginType(int Index) {
  TInputPluginInfo Info;
  if (!ReadInputPluginInfo(PluginAt(Index), Info)) return -1;
  return int(Info.PluginType);
}

namespace {
// Each thread's last archive use: a use run on a thread of ours for the main
// thread hands them back there.
thread_local QString LastExtractionFailure;
thread_local bool LastUseCancelled = false;

// Never two uses of an archive plug-in at once, whatever threads ask (the
// plug-in keeps one result record): a use takes the turn under this lock.
std::mutex ArchiveUseLock;
std::condition_variable ArchiveUseEnded;
bool ArchiveUseRunning = false;  // under ArchiveUseLock

// The turn of one use, given back on every path out; not Taken when Cancel
// came first (a use waiting for another still hears its own cancel).
struct TArchiveUseTurn {
  // Decides whether the destructor gives the turn back, so a use refused by its cancel never
  // clears another use's turn.
  bool Taken = false;
  explicit TArchiveUseTurn(const std::atomic<bool> *Cancel) {
    std::unique_lock<std::mutex> Held(ArchiveUseLock);
    // Waiting in 50 ms slices rechecks Cancel, which nothing notifies, so a waiting use notices
    // its cancel within about 50 ms.
    while (ArchiveUseRunning) {
      if (Cancel && *Cancel) return;
      ArchiveUseEnded.wait_for(Held, std::chrono::milliseconds(50));
    }
    // Checked again once the turn is free, so a use cancelled just as the other ended does not
    // start.
    if (Cancel && *Cancel) return;
    ArchiveUseRunning = Taken = true;
  }
  ~TArchiveUseTurn() {
    if (!Taken) return;
    {
      std::lock_guard<std::mutex> Held(ArchiveUseLock);
      ArchiveUseRunning = false;
    }
    ArchiveUseEnded.notify_all();
  }
  TArchiveUseTurn(const TArchiveUseTurn &) = delete;
  TArchiveUseTurn &operator=(const TArchiveUseTurn &) = delete;
};

bool OnApplicationThread() {
  QCoreApplication *App = QCoreApplication::instance();
  return App && QThread::currentThread() == App->thread();
}

bool DeclaresThreadSafe(const TLoadedInputPlugin *Plugin) {
  TInputPluginInfo Info;
  return ReadInputPluginInfo(Plugin, Info) && (Info.Flags & VPINPUT_FLAG_THREAD_SAFE) != 0;
}

// The callback the plug-in polls during a use: Context is the cancel flag handed over in
// UseArchivePlugin, and 1 means break off.
int32_t AskCancelFlag(void *Context) { return static_cast<const std::atomic<bool> *>(Context)->load() ? 1 : 0; }

// The refusal as the end of a sentence, worded from the bounds of the
// archive's kind.
QString ExtractionFailureText(int32_t Result, const QString &Archive) {
  const bool Skin = IsCompressedSkinFileName(Archive);
  const TArchiveBounds &Bounds = ArchiveBoundsFor(Archive);
  // Bytes shift right by 20 into whole mebibytes, rounding down: 52428800 becomes "50 MB", 1048575
  // becomes "0 MB".
  const auto Mb = [](int64_t Bytes) { return QLocale(QLocale::English).toString(Bytes >> 20) + QStringLiteral(" MB"); };
  switch (Result) {
    case VPINPUT_EXTRACT_UNSAFE_MEMBER:
      return QStringLiteral("it holds a link, a special file or a member whose name leads outside its folder "
                            "(\"..\" or an absolute name)");
    case VPINPUT_EXTRACT_TOO_LARGE:
      if (Skin)
        return QStringLiteral("it is larger than a compressed skin ever is (more than %1 as a file, more than %2 in "
                              "one member or %3 in all unpacked)")
            .arg(Mb(Bounds.MaxArchiveBytes), Mb(Bounds.MaxMemberBytes), Mb(Bounds.MaxExtractionBytes));
      return QStringLiteral("unpacked, it would be far larger than an archive of its size can honestly hold "
                            "(more than 1 GB in one member, or more than 100 times its own size)");
    case VPINPUT_EXTRACT_NOT_REGULAR:
      return QStringLiteral("it is a pipe, a device or a socket, not a regular file");
    case VPINPUT_EXTRACT_TOO_MANY_MEMBERS:
      return QStringLiteral("it holds more than %1 members, far more than %2 ever has")
          .arg(QLocale(QLocale::English).toString(Bounds.MaxMembers),
               Skin ? QStringLiteral("a skin") : QStringLiteral("a skin or an album"));
    // Success, cancel and every other result give "", read by callers as no explanation.
    default:
      return QString();
  }
}

// One use of the archive plug-in (Begin, Call, Finish) on this thread, with
// Cancel (may be null) handed to a plug-in that lets its use be broken off.
int32_t UseArchivePlugin(TLoadedInputPlugin *Plugin, const std::atomic<bool> *Cancel,
                         const std::function<int32_t()> &Call) {
  // Held across Begin, the call and Finish, so another thread's use cannot replace this use's
  // result record in between.
  const TArchiveUseTurn Turn(Cancel);
  if (!Turn.Taken) return VPINPUT_EXTRACT_CANCELLED;
  CallInputPluginBegin(Plugin);
  const bool Breakable = Cancel && Plugin->SetCancelQuery;
  if (Breakable) Plugin->SetCancelQuery(AskCancelFlag, const_cast<std::atomic<bool> *>(Cancel));
  const int32_t Result = Call();
  // Cleared before Finish so the plug-in keeps no pointer to the flag after the use.
  if (Breakable) Plugin->SetCancelQuery(nullptr, nullptr);
  CallInputPluginFinish(Plugin);
  // A plug-in that cannot be broken off may still have ended after the cancel.
  return Result != 0 && Cancel && *Cancel ? int32_t(VPINPUT_EXTRACT_CANCELLED) : Result;
}

// Runs a use of the archive plug-in for Archive where its contract allows and
// records how it ended. On the main thread a plug-in that declares itself
// thread-safe is used on a thread of ours while the main thread waits in a
// local event loop that repaints (RunWhileWaiting): a close ends the wait and
// breaks the use off, which then leaves nothing on disk. A plug-in that does
// not is called on the main thread and nowhere else.
int32_t RunArchiveUse(TLoadedInputPlugin *Plugin, const QString &Archive, const std::atomic<bool> *Cancel,
                      const std::function<int32_t()> &Call) {
  // Cleared first so a use that ends early does not report this thread's previous outcome.
  LastExtractionFailure.clear();
  LastUseCancelled = false;
  // Stays VPINPUT_RESULT_FAILED when neither branch runs: a plug-in that is not thread-safe, asked
  // for off the main thread while an application exists.
  int32_t Result = VPINPUT_RESULT_FAILED;
  const bool ThreadSafe = DeclaresThreadSafe(Plugin);
  if (ThreadSafe && OnApplicationThread()) {
    // Here the caller's Cancel is not consulted; the use hears only the flag RunWhileWaiting
    // passes, and a false return from the wait counts as cancelled whatever the worker set.
    if (!RunWhileWaiting("vm5-archive", [&](const std::atomic<bool> &Cancelled) {
          Result = UseArchivePlugin(Plugin, &Cancelled, Call);
        }, true))
      Result = VPINPUT_EXTRACT_CANCELLED;
  } else if (ThreadSafe || OnApplicationThread() || !QCoreApplication::instance()) {
    // Reached for a thread-safe plug-in on another thread, any plug-in on the main thread, or when
    // no application exists; the use runs right here.
    Result = UseArchivePlugin(Plugin, Cancel, Call);
  }
  // Set on the calling thread after the use, even when the work ran elsewhere, so this thread's
  // later queries see the outcome.
  LastUseCancelled = Result == int32_t(VPINPUT_EXTRACT_CANCELLED);
  LastExtractionFailure = ExtractionFailureText(Result, Archive);
  return Result;
}
}  // namespace

QString LastArchiveExtractionFailure() { return LastExtractionFailure; }
bool LastArchiveUseCancelled() { return LastUseCancelled; }

bool ListArchiveEntries(const QString &ArchiveFile, QStringList &Entries, const std::atomic<bool> *Cancel) {
  // Cleared first so every false return leaves an empty list.
  Entries.clear();
  TLoadedInputPlugin *Plugin = PluginForFileOfType(ArchiveFile, VPINPUT_TYPE_ARCHIVE);
  if (!Plugin) return false;
  QStringList Listed;
  bool Read = false;
  const int32_t Result = RunArchiveUse(Plugin, ArchiveFile, Cancel, [&] {
    const int32_t Opened = CallInputPluginOpenFile(Plugin, ArchiveFile);
    QByteArray Bytes;
    // A failed open returns its code; an open without readable records returns 0 with Read still
    // false, which ends in false below.
    if (Opened != 0 || !ReadInputPluginResultRecords(Plugin, Bytes)) return Opened;
    // Records before any damage are kept; members whose names would leave
    // the extraction folder are not offered at all.
    QList<TPlayListBoxItem> Records;
    ReadPlayListBoxItems(Bytes, Records);
    for (const TPlayListBoxItem &Record : Records)
      if (IsSafeArchiveMemberName(Record.PlaylistItemFileName)) Listed.append(Record.PlaylistItemFileName);
    Read = true;
    return Opened;
  });
  // Entries is assigned only after a full success, never with a partial list.
  if (Result != 0 || !Read) return false;
  Entries = Listed;
  return true;
}

bool ExtractArchiveEntries(const QString &ArchiveFile, const QString &MemberMask,
                           const QString &OutputFolder, const std::atomic<bool> *Cancel) {
  // Cleared here too because the unsafe-mask refusal below returns without running a use.
  LastExtractionFailure.clear();
  LastUseCancelled = false;
  TLoadedInputPlugin *Plugin = PluginForFileOfType(ArchiveFile, VPINPUT_TYPE_ARCHIVE);
  if (!Plugin) return false;
  // Example: "skins/blue/" becomes "skins/blue" before the safety test; "*" alone passes as the
  // extract-all mask.
  const QString Mask = WithoutTrailingDelimiter(MemberMask);
  if (Mask != QLatin1String("*") && !IsSafeArchiveMemberName(Mask)) {
    LastExtractionFailure = ExtractionFailureText(VPINPUT_EXTRACT_UNSAFE_MEMBER, ArchiveFile);
    return false;
  }
  return RunArchiveUse(Plugin, ArchiveFile, Cancel, [&] {
           // The member is named as a path under the archive: "/x/a.zip" and "img/1.png" give
           // "/x/a.zip/img/1.png"; success is a zero result.
           return CallInputPluginExtractFile(Plugin, ArchiveFile + QLatin1Char('/') + Mask, OutputFolder);
         }) == 0;
}

bool ExtractAllArchiveEntries(const QString &ArchiveFile, const QString &OutputFolder,
                              const std::atomic<bool> *Cancel) {
  return ExtractArchiveEntries(ArchiveFile, QStringLiteral("*"), OutputFolder, Cancel);
}

bool ArchivePluginRunsOnAnyThread(const QString &ArchiveFile) {
  return DeclaresThreadSafe(PluginForFileOfType(ArchiveFile, VPINPUT_TYPE_ARCHIVE));
}

bool LoadPictureThroughInputPlugin(const QString &PictureFile, QImage &Bitmap) {
  TLoadedInputPlugin *Plugin = PluginForFileOfType(PictureFile, VPINPUT_TYPE_PICTURE);
  if (!Plugin) return false;
  // Unlike the archive helpers, this takes no turn and runs on the calling thread.
  CallInputPluginBegin(Plugin);
  bool Loaded = false;
  if (CallInputPluginOpenFile(Plugin, PictureFile) == 0 && Plugin->Plugin->ResultStream) {
    const Tvpinput_plugin_Result &Result = *Plugin->Plugin->ResultStream;
    const int32_t Width = Result.PictureWidth;
    const int32_t Height = Result.PictureHeight;
    const int64_t Stride = Result.PictureStride;
    // Stride × Height is computed in 64 bits so the product is checked against 1 GiB before any
    // copy.
    const bool Valid = Result.PicturePixels && Result.PictureFormat == VPINPUT_PICTURE_ARGB32 &&
                       Width > 0 && Width <= MaxPictureSide && Height > 0 &&
                       Height <= MaxPictureSide && Stride >= int64_t(Width) * 4 &&
                       uint64_t(Stride) * uint64_t(Height) <= MaxResultBytes;
    if (Valid) {
      QImage Copy(Width, Height, QImage::Format_ARGB32);
      if (!Copy.isNull()) {
        // Rows are copied one by one, Width × 4 bytes from each Stride-long row, dropping padding:
        // Width 3 and Stride 16 copy 12 bytes and skip 4.
        for (int32_t y = 0; y < Height; ++y)
          std::copy_n(Result.PicturePixels + y * Stride, size_t(Width) * 4, Copy.scanLine(y));
        Bitmap = Copy;
        Loaded = true;
      }
    }
  }
  CallInputPluginFinish(Plugin);
  return Loaded;
}

void BuildSkinArchiveMaskList() {
  FreeSkinArchiveMaskList();
  SkinArchiveMasks = new QStringList;
  for (TLoadedInputPlugin *Plugin : InputPluginTable.LoadedInputPlugins) {
    TInputPluginInfo Info;
    if (!ReadInputPluginInfo(Plugin, Info) || Info.PluginType != VPINPUT_TYPE_SKINARCHIVE ||
        Info.SearchFolder.isEmpty())
      continue;
    for (const TInputPluginFormat &Format : Info.Formats) {
      QString Extension = Format.Extension;
      if (Extension.startsWith(QLatin1Char('.'))) Extension.prepend(QLatin1Char('*'));
      SkinArchiveMasks->append(Info.SearchFolder + QLatin1Char('/') + Extension);
    }
  }
}

void FreeSkinArchiveMaskList() {
  delete SkinArchiveMasks;
  SkinArchiveMasks = nullptr;
}

int FindSkinArchivePlugin(const QString &FileName, bool ByExtension) {
  // By name, the whole file name is the key, so a format's extension can match a full name; by
  // extension, the key is ".zip" with the dot.
  const QString Key = ByExtension ? FileExtension(FileName) : QFileInfo(FileName).fileName();
  if (Key.isEmpty()) return -1;
  const QString Path = QDir::fromNativeSeparators(FileName);
  for (int i = 0; i < InputPluginTable.LoadedInputPlugins.size(); ++i) {
    TInputPluginInfo Info;
    if (!ReadInputPluginInfo(InputPluginTable.LoadedInputPlugins[i], Info) ||
        Info.PluginType != VPINPUT_TYPE_SKINARCHIVE)
      continue;
    // The search folder must follow a slash somewhere in the path, ignoring case: "skins" matches
    // "/p/Skins/a.zip".
    if (!Path.contains(QLatin1Char('/') + Info.SearchFolder, Qt::CaseInsensitive)) continue;
    for (const TInputPluginFormat &Format : Info.Formats)
      if (Format.Extension.compare(Key, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

bool ExtractFileFromSkinArchive(const QString &SkinArchiveFile, const QString &OutputFolder) {
  // A match on the full file name is tried before one on the extension.
  int Index = FindSkinArchivePlugin(SkinArchiveFile, false);
  if (Index < 0) Index = FindSkinArchivePlugin(SkinArchiveFile, true);
  TLoadedInputPlugin *Plugin = PluginAt(Index);
  if (!Plugin) return false;
  CallInputPluginBegin(Plugin);
  bool Extracted = false;
  if (CallInputPluginOpenFile(Plugin, SkinArchiveFile) == 0) {
    const QString Folder = WithoutTrailingDelimiter(OutputFolder);
    CallInputPluginExtractFile(
        Plugin, Folder + QLatin1Char('/') + QFileInfo(SkinArchiveFile).fileName(), Folder);
    Extracted = true;
  }
  CallInputPluginFinish(Plugin);
  return Extracted;
}

QString TempUnzippedFolder() { return ProgramFolderPath() + QStringLiteral("/tempunzipped"); }

bool IsInsideTempUnzipped(const QString &Path) {
  // canonicalFilePath is empty for a path that does not exist, so a missing folder or path gives
  // false.
  const QString Root = CanonicalPath(TempUnzippedFolder());
  const QString Canonical = CanonicalPath(Path);
  // The trailing '/' keeps "tempunzipped2" out, and the folder itself does not count as inside
  // itself.
  return !Root.isEmpty() && !Canonical.isEmpty() && Canonical.startsWith(Root + QLatin1Char('/'));
}

void DeleteFolderContents(const QString &Folder) {
  if (Folder.isEmpty()) return;
  const QString Root = CanonicalPath(TempUnzippedFolder());
  const QString Target = CanonicalPath(Folder);
  if (Root.isEmpty() || Target.isEmpty()) return;
  // Checked after links are resolved, so a link inside "tempunzipped" cannot make an outside
  // folder eligible.
  if (Target != Root && !Target.startsWith(Root + QLatin1Char('/'))) return;
  // remove_all removes a link itself, never what it points to.
  std::error_code Error;
  const std::filesystem::path Path(QFile::encodeName(Target).toStdString());
  std::vector<std::filesystem::path> Children;
  std::filesystem::directory_iterator It(Path, Error);
  // All children are gathered before any is removed, so removal does not disturb the iteration; a
  // listing error stops with what was found so far.
  for (; !Error && It != std::filesystem::directory_iterator(); It.increment(Error))
    Children.push_back(It->path());
  for (const std::filesystem::path &Child : Children) {
    std::error_code Ignored;
    std::filesystem::remove_all(Child, Ignored);
  }
}

bool DeleteFileIfExists(const QString &FileName) {
  std::error_code Error;
  const std::filesystem::path Path(QFile::encodeName(FileName).toStdString());
  // symlink_status looks at a link itself, so a dangling link counts as existing and is removed,
  // not its target.
  const auto Status = std::filesystem::symlink_status(Path, Error);
  if (!std::filesystem::exists(Status)) return true;
  // A directory is refused with false rather than removed.
  if (std::filesystem::is_directory(Status)) return false;
  return std::filesystem::remove(Path, Error);
}
