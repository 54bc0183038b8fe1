#include "player/NotYetBuilt.h"

// Each step waits for the subsystem named in its comment.
namespace NotYetBuilt {

void CreateSplashScreenForm() {}          // splash window
void CreatePreferencesDialogForm() {}     // preferences dialog
void CreateFullScreenControlsForm() {}    // full-screen controls
void CreateSkinUnitTemplateForm() {}      // skin engine's template form

void LoadfreedbServersFromFile() {}       // freedb server list
void ReloadDSPPluginFromPreferences() {}  // DSP plug-in host
void ReloadAllGenericPlugins() {}         // general plug-in host
void SelectRecordingInputs() {}           // preferences and recording
void DestroySplashScreenForm() {}         // splash window

void DeactivateDSPPluginFromPreferences() {}  // DSP plug-in host
void UnloadAllGenericPlugins() {}         // general plug-in host
void SavefreedbServersToFile() {}         // freedb server list

}  // namespace NotYetBuilt

