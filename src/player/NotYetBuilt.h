#pragma once
// Steps of start-up and shut-down whose subsystem is not in the program yet.
// Each one does nothing; the start-up and shut-down sequences call them in
// their place so the order stays visible. When a subsystem arrives, its call
// replaces the step here and the step is deleted.
namespace NotYetBuilt {

// ---- First phase: the other windows, in creation order ----
void CreatePreferencesDialogForm();    // TPreferencesDialogForm
void CreateDatabaseForm();             // TVELMAP_DatabaseForm (media library)
void CreateSkinUnitTemplateForm();     // TSkinUnitTemplateForm
void CreateSortDialogForm();           // TSortDialogForm
void CreateLibraryDisplayItemsForm();  // TLibraryDisplayItemsForm
void CreateTAGDialogForm();            // TTAGDialogForm
void CreateFreeDBInterfaceForm();      // TFreeDBInterfaceForm (creates the shared CD entry)
void CreateFindDialogForm1();          // TFindDialogForm1 (reads its history)

// ---- Second phase ----
void LoadfreedbServersFromFile();
void ReloadDSPPluginFromPreferences();  // deactivate, then activate the chosen DSP plug-in
void ReloadAllGenericPlugins();   // unload, then load the general plug-ins
void SelectRecordingInputs();     // preferences' input list filled and its selection applied

// ---- Shut-down ----
void DeactivateDSPPluginFromPreferences();
void UnloadAllGenericPlugins();
void SavefreedbServersToFile();

}  // namespace NotYetBuilt

