#pragma once
// Steps of start-up and shut-down whose subsystem is not in the program yet.
// Each one does nothing; the start-up and shut-down sequences call them in
// their place so the order stays visible. When a subsystem arrives, its call
// replaces the step here and the step is deleted.
namespace NotYetBuilt {

// ---- First phase: the other windows, in creation order ----
void CreateSkinUnitTemplateForm();     // TSkinUnitTemplateForm

}  // namespace NotYetBuilt

