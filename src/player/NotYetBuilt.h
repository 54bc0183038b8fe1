#pragma once
// Steps of start-up and shut-down whose subsystem is not in the program yet.
// Each one does nothing; the start-up and shut-down sequences call them in
// their place so the order stays visible. When a subsystem arrives, its call
// replaces the step here and the step is deleted.
namespace NotYetBuilt {

// ---- First phase: the other windows, in creation order ----
void CreateSplashScreenForm();         // splash window, shown at once
void CreateDatabaseForm();             // TVELMAP_DatabaseForm (media library)
void CreateFullScreenControlsForm();   // TFullScreenControlsForm
void CreateSkinUnitTemplateForm();     // TSkinUnitTemplateForm
void CreateSortDialogForm();           // TSortDialogForm
void CreateLibraryDisplayItemsForm();  // TLibraryDisplayItemsForm
void CreateTAGDialogForm();            // TTAGDialogForm
void CreateFreeDBInterfaceForm();      // TFreeDBInterfaceForm (creates the shared CD entry)
void CreateFindDialogForm1();          // TFindDialogForm1 (reads its history)

// ---- Second phase ----
void DestroySplashScreenForm();

}  // namespace NotYetBuilt

