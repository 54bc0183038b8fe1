#include "player/NotYetBuilt.h"

// Each step waits for the subsystem named in its comment.
namespace NotYetBuilt {

void CreateSplashScreenForm() {}          // splash window
void CreateDatabaseForm() {}              // media library (its window class is in, not yet created at start-up)
void CreateFullScreenControlsForm() {}    // full-screen controls
void CreateSkinUnitTemplateForm() {}      // skin engine's template form
void CreateSortDialogForm() {}            // media library
void CreateLibraryDisplayItemsForm() {}   // media library
void CreateTAGDialogForm() {}             // tag dialog
void CreateFreeDBInterfaceForm() {}       // freedb window
void CreateFindDialogForm1() {}           // library search

void DestroySplashScreenForm() {}         // splash window

}  // namespace NotYetBuilt

