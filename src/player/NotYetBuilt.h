#pragma once
// Steps of start-up and shut-down whose subsystem is not in the program yet.
// Each one does nothing; the start-up and shut-down sequences call them in
// their place so the order stays visible. When a subsystem arrives, its call
// replaces the step here and the step is deleted.
namespace NotYetBuilt {

// ---- First phase: the other windows, in creation order ----
void CreateSplashScreenForm();         // splash window, shown at once
void CreatePreferencesDialogForm();    // TPreferencesDialogForm
void CreateEqualizerForm();            // TEqualizerForm
void CreateVisualsScreenForm();        // TVisualsScreenForm
void CreateDatabaseForm();             // TVELMAP_DatabaseForm (media library)
void CreateFullScreenControlsForm();   // TFullScreenControlsForm
void CreateSkinUnitTemplateForm();     // TSkinUnitTemplateForm
void CreateSortDialogForm();           // TSortDialogForm
void CreateLibraryDisplayItemsForm();  // TLibraryDisplayItemsForm
void CreateTAGDialogForm();            // TTAGDialogForm
void CreateEqualizerPresetsForm();     // TEqualizerPresetsForm (reads the presets file)
void CreateRecordDialogForm();         // TRecordDialogForm (recording progress)
void CreateFreeDBInterfaceForm();      // TFreeDBInterfaceForm (creates the shared CD entry)
void CreateFindDialogForm1();          // TFindDialogForm1 (reads its history)
void CreateRecordingDialogForm();      // TRecordingDialogForm

// ---- Deck creation ----
void BaseFormCreate();            // the skinned base form's creation (its magnet)
void HookDeckWindowProc();        // the deck's hot-key message hook

// ---- Second phase ----
void RegisterSkinControlHandlers();
void RepaintPlayListBox();
void LoadfreedbServersFromFile();
void LoadEncodersFromFile();
void SetPlaylistDialogFilters();  // open-song, open-playlist and save-playlist filters
void ReloadDSPPluginFromPreferences();  // deactivate, then activate the chosen DSP plug-in
void ReloadAllGenericPlugins();   // unload, then load the general plug-ins
void EnableFormTimers();
void CreatePopUpMenus();
void SelectRecordingInputs();     // preferences' input list filled and its selection applied
bool RegisterWideHotkeys();       // result: the media hot keys are registered
void BindApplicationEvents();     // shortcut, minimise and restore events
void DestroySplashScreenForm();

// ---- Shut-down ----
void UnhookDeckWindowProc();
void UnregisterWideHotkeys();
void DisableFormTimers();
void HideRecordDialogForm();
void DeactivateDSPPluginFromPreferences();
void UnloadAllGenericPlugins();
void SavefreedbServersToFile();
void SaveEncodersToFile();
void HideOpenURLDialogForm();     // its hide writes the URL favourites
void SavePlaylistFileAtExit();    // the ".vpl" file beside the program

}  // namespace NotYetBuilt

