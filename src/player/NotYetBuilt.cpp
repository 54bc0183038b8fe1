#include "player/NotYetBuilt.h"

// Each step waits for the subsystem named in its comment.
namespace NotYetBuilt {

void CreatePreferencesDialogForm() {}     // preferences dialog
void CreateDatabaseForm() {}              // media library (its window class is in, not yet created at start-up)
void CreateSkinUnitTemplateForm() {}      // skin engine's template form
void CreateSortDialogForm() {}            // media library
void CreateLibraryDisplayItemsForm() {}   // media library
void CreateTAGDialogForm() {}             // tag dialog
void CreateFreeDBInterfaceForm() {}       // freedb window
void CreateFindDialogForm1() {}           // library search

void LoadfreedbServersFromFile() {}       // freedb server list
void ReloadDSPPluginFromPreferences() {}  // DSP plug-in host
void ReloadAllGenericPlugins() {}         // general plug-in host
void SelectRecordingInputs() {}           // preferences and recording

void DeactivateDSPPluginFromPreferences() {}  // DSP plug-in host
void UnloadAllGenericPlugins() {}         // general plug-in host
void SavefreedbServersToFile() {}         // freedb server list

}  // namespace NotYetBuilt

