#include "player/NotYetBuilt.h"

// Each step waits for the subsystem named in its comment.
namespace NotYetBuilt {

void CreateSkinUnitTemplateForm() {}      // skin engine's template form

}  // namespace NotYetBuilt

