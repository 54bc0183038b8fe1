#include "player/NotYetBuilt.h"

// Each step waits for the subsystem named in its comment.
namespace NotYetBuilt {

void CreateSplashScreenForm() {}          // splash window
void CreateFullScreenControlsForm() {}    // full-screen controls
void CreateSkinUnitTemplateForm() {}      // skin engine's template form

void DestroySplashScreenForm() {}         // splash window

}  // namespace NotYetBuilt

