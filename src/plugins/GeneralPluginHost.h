#pragma once
// General plug-in host: every "vpgen_*.so" in "genplugins/" is loaded at
// start-up, initialised with its folder, can show its settings from the
// preferences, and hears Quit at shut-down, last loaded first. All on the
// main thread; every call into a plug-in is guarded.
#include <QList>
#include <QString>
#include <cstdint>

#include "vpgen_plugin.h"

// One loaded plug-in library.
struct tVELMAP_gen_PLUGIN_API_LOADED_DLL_Structure {
  QString FileName;                           // absolute path of the library
  void *LibHandle = nullptr;                  // dlopen handle, null when none
  Tvpgen_plugin_structure *Plugin = nullptr;  // the plug-in's own record
  // The library is loaded and its record obtained. A failing Init leaves it
  // set: such a plug-in stays listed and still gets Config and Quit.
  bool Loaded = false;
};
using TGenPluginRecord = tVELMAP_gen_PLUGIN_API_LOADED_DLL_Structure;

// The loaded general plug-ins in loading order.
struct VELMAP_gen_PLUGIN_DLL_Table {
  int32_t LoadedGenPluginCount = 0;
  QList<TGenPluginRecord *> LoadedGenPlugins;
};
extern VELMAP_gen_PLUGIN_DLL_Table GenPluginTable;

// "genplugins/" under the program folder, with its trailing "/".
QString GenPluginFolder();

// Loads the library at an absolute path and fills the host's two fields of
// its record; does not call Init. An old record in the variable is unloaded
// first. A relative path, a missing library or export gives
// "Error Loading gen plugin: " + path, leaves the variable null and returns false.
bool LoadGenPlugin(TGenPluginRecord *&Record, const QString &FilePath, uintptr_t MainWindowHandle);
// The same for a file name inside GenPluginFolder(); a name with a path
// separator or ".." is refused like a missing library.
bool LoadGenPluginByName(TGenPluginRecord *&Record, const QString &FileName, uintptr_t MainWindowHandle);
// Init(RootFolder) when the record is Loaded and provides Init: its result,
// else 65535 (also when Init throws).
int32_t CallGenPluginInit(TGenPluginRecord *Record, const QString &RootFolder);
void CallGenPluginConfig(TGenPluginRecord *Record);
// Quit under the guard; Loaded is not changed.
void CallGenPluginQuit(TGenPluginRecord *Record);
// Releases the library and frees the record without calling the plug-in;
// the variable becomes null.
void UnloadGenPlugin(TGenPluginRecord *&Record);

// Start-up: loads every "vpgen_*.so" of GenPluginFolder() (names compared
// without regard to case, in name order) and calls each one's Init with the
// folder. A plug-in that fails to load is skipped; the others still load.
void LoadAllGenericPlugins(uintptr_t MainWindowHandle);
// Shut-down: Quit and unload, from the last loaded to the first.
void UnloadAllGenericPlugins();

// The description and version a plug-in's Info gives ("" and 0 when none).
QString GenPluginDescription(const TGenPluginRecord *Record);
uint32_t GenPluginVersion(const TGenPluginRecord *Record);
