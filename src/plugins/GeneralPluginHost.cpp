/*
 * Loads every general plug-in library named vpgen_*.so from "genplugins/" into GenPluginTable and
 * calls Init on each; later it calls Quit on each and closes them. LoadGenPlugin only opens the
 * library, takes the plug-in's record and marks it Loaded. Init is a separate call that works only
 * on a Loaded record. Every plug-in entry runs inside a catch-all guard, and
 * UnloadAllGenericPlugins calls Quit, not UnloadGenPlugin.
 */
#include "plugins/GeneralPluginHost.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>

#include "core/ProgramPaths.h"
#include "core/UserPrompts.h"

VELMAP_gen_PLUGIN_DLL_Table GenPluginTable;

namespace {

bool CanCall(const TGenPluginRecord *Record) { return Record && Record->Loaded && Record->Plugin; }

// Runs one entry of the plug-in; a failure inside is dropped.
template <typename Call>
void Guarded(Call call) {
  try {
    call();
  } catch (...) {
  }
}

// Closes the library and frees the record, leaving the variable null; it calls no plug-in entry.
void FreeRecord(TGenPluginRecord *&Record) {
  if (Record->LibHandle) dlclose(Record->LibHandle);
  delete Record;
  Record = nullptr;
}

// The same rule as the DSP host uses: no separator of either kind and no "..", so only files
// directly in the folder pass.
bool IsPlainFileName(const QString &name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         !name.contains(QStringLiteral(".."));
}

}  // namespace

QString GenPluginFolder() { return ProgramFolderPath() + QStringLiteral("/genplugins/"); }

bool LoadGenPlugin(TGenPluginRecord *&Record, const QString &FilePath, uintptr_t MainWindowHandle) {
  if (Record) UnloadGenPlugin(Record);
  Record = new TGenPluginRecord;
  try {
    // Only an absolute path: a bare name would make dlopen search the
    // library path for it.
    if (QFileInfo(FilePath).isAbsolute())
      Record->LibHandle = dlopen(QFile::encodeName(FilePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (Record->LibHandle) {
      auto entry = reinterpret_cast<Tvpgen_Plugin_InterfaceProc>(
          dlsym(Record->LibHandle, VPGEN_PLUGIN_INTERFACE_NAME));
      if (entry) Record->Plugin = entry();
    }
  } catch (...) {
    Record->Plugin = nullptr;
  }
  // A relative path, a missing library or entry, a null plug-in record or a throw all end here,
  // each with the same message.
  if (!Record->Plugin) {
    FreeRecord(Record);
    ShowError(QStringLiteral("Error Loading gen plugin: ") + FilePath);
    return false;
  }
  Record->FileName = FilePath;
  Record->Plugin->HostWindowHandle = MainWindowHandle;
  Record->Plugin->ModuleHandle = Record->LibHandle;
  // Loaded without Init: the record counts as usable once the plug-in has returned its structure.
  Record->Loaded = true;
  return true;
}

bool LoadGenPluginByName(TGenPluginRecord *&Record, const QString &FileName, uintptr_t MainWindowHandle) {
  const QString path = GenPluginFolder() + FileName;
  if (!IsPlainFileName(FileName)) {
    if (Record) UnloadGenPlugin(Record);
    ShowError(QStringLiteral("Error Loading gen plugin: ") + path);
    return false;
  }
  return LoadGenPlugin(Record, path, MainWindowHandle);
}

int32_t CallGenPluginInit(TGenPluginRecord *Record, const QString &RootFolder) {
  // Returns the plug-in's own result; the callers in this code ignore it.
  if (!CanCall(Record) || !Record->Plugin->Init) return VPGEN_INIT_FAILED;
  const QByteArray folder = RootFolder.toUtf8();  // never null, zero-terminated
  try {
    return Record->Plugin->Init(folder.constData());
  } catch (...) {
    return VPGEN_INIT_FAILED;
  }
}

void CallGenPluginConfig(TGenPluginRecord *Record) {
  if (CanCall(Record) && Record->Plugin->Config) Guarded([&] { Record->Plugin->Config(); });
}

void CallGenPluginQuit(TGenPluginRecord *Record) {
  if (CanCall(Record) && Record->Plugin->Quit) Guarded([&] { Record->Plugin->Quit(); });
}

void UnloadGenPlugin(TGenPluginRecord *&Record) {
  if (!Record) return;
  // Quit is not called here; UnloadAllGenericPlugins calls it before each unload.
  Record->Loaded = false;
  Record->Plugin = nullptr;
  FreeRecord(Record);
}

void LoadAllGenericPlugins(uintptr_t MainWindowHandle) {
  UnloadAllGenericPlugins();
  QDir folder(GenPluginFolder());
  // The name test by hand: a name filter would bring in the regular
  // expression engine (half a megabyte touched) for this one list at start-up.
  const QStringList names = folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QString &name : names) {
    if (!name.startsWith(QLatin1String("vpgen_"), Qt::CaseInsensitive) ||
        !name.endsWith(QLatin1String(".so"), Qt::CaseInsensitive))
      continue;
    TGenPluginRecord *record = nullptr;
    if (!LoadGenPluginByName(record, name, MainWindowHandle)) continue;
    // A failing Init keeps the plug-in listed.
    CallGenPluginInit(record, GenPluginFolder());
    GenPluginTable.LoadedGenPlugins.append(record);
    GenPluginTable.LoadedGenPluginCount = int32_t(GenPluginTable.LoadedGenPlugins.size());
  }
}

void UnloadAllGenericPlugins() {
  while (!GenPluginTable.LoadedGenPlugins.isEmpty()) {
    // Records are taken from the end, so plug-ins quit in the reverse order of loading. The count
    // is lowered before Quit, so it matches the list during the call.
    TGenPluginRecord *record = GenPluginTable.LoadedGenPlugins.takeLast();
    GenPluginTable.LoadedGenPluginCount = int32_t(GenPluginTable.LoadedGenPlugins.size());
    CallGenPluginQuit(record);
    UnloadGenPlugin(record);
  }
  GenPluginTable.LoadedGenPluginCount = 0;
}

QString GenPluginDescription(const TGenPluginRecord *Record) {
  // An empty string when the plug-in is not Loaded or gives no Info or Description;
  // GenPluginVersion gives 0 in the same cases.
  if (!CanCall(Record) || !Record->Plugin->Info || !Record->Plugin->Info->Description) return QString();
  return QString::fromUtf8(Record->Plugin->Info->Description);
}

uint32_t GenPluginVersion(const TGenPluginRecord *Record) {
  if (!CanCall(Record) || !Record->Plugin->Info) return 0;
  return Record->Plugin->Info->Version;
}
