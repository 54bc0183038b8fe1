#include "player/NotYetBuilt.h"

// Each step waits for the subsystem named in its comment.
namespace NotYetBuilt {

void CreateSplashScreenForm() {}          // splash window
void CreatePreferencesDialogForm() {}     // preferences dialog
void CreateEqualizerForm() {}             // equalizer window
void CreateVisualsScreenForm() {}         // visuals screen
void CreateDatabaseForm() {}              // media library
void CreateFullScreenControlsForm() {}    // full-screen controls
void CreateSkinUnitTemplateForm() {}      // skin engine's template form
void CreateSortDialogForm() {}            // media library
void CreateLibraryDisplayItemsForm() {}   // media library
void CreateTAGDialogForm() {}             // tag dialog
void CreateEqualizerPresetsForm() {}      // equalizer presets
void CreateRecordDialogForm() {}          // recording dialogs
void CreateFreeDBInterfaceForm() {}       // freedb window
void CreateFindDialogForm1() {}           // library search
void CreateRecordingDialogForm() {}       // recording dialogs


void BaseFormCreate() {}                  // skinned base form
void HookDeckWindowProc() {}              // hot keys

void RegisterSkinControlHandlers() {}     // player command handlers
void RepaintPlayListBox() {}              // playlist editor
void LoadfreedbServersFromFile() {}       // freedb server list
void LoadEncodersFromFile() {}            // encoder list
void SetPlaylistDialogFilters() {}        // playlist editor
void ReloadDSPPluginFromPreferences() {}  // DSP plug-in host
void ReloadAllGenericPlugins() {}         // general plug-in host
void EnableFormTimers() {}                // deck timers
void CreatePopUpMenus() {}                // deck menus
void SelectRecordingInputs() {}           // preferences and recording
bool RegisterWideHotkeys() { return false; }  // hot keys: none registered yet
void BindApplicationEvents() {}           // hot keys and tray
void DestroySplashScreenForm() {}         // splash window

void UnhookDeckWindowProc() {}            // hot keys
void UnregisterWideHotkeys() {}           // hot keys
void DisableFormTimers() {}               // deck timers
void HideRecordDialogForm() {}            // recording dialogs
void DeactivateDSPPluginFromPreferences() {}  // DSP plug-in host
void UnloadAllGenericPlugins() {}         // general plug-in host
void SavefreedbServersToFile() {}         // freedb server list
void SaveEncodersToFile() {}              // encoder list
void HideOpenURLDialogForm() {}           // open-URL dialog
void SavePlaylistFileAtExit() {}          // playlist load/save

}  // namespace NotYetBuilt

