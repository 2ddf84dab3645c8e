// The decisions that shape a run: the language, the initial selection, the run mode, the hand-over of
// maintenance to the original setup, the requirements and the components to install.
#pragma once

#include <string>

namespace tw::engine {

struct TtwRunState;

// Builds the language list and sets the language unless LangID is set; false when the project has no
// language of its own (every table belongs to a plug-in), after an error box.
bool ChooseLanguage(TtwRunState& state);
void Preselect(TtwRunState& state);
// Sets the mode flags; false when the run ends here.
bool DecideMode(TtwRunState& state);
// Hands a repair or add/remove run to the product's setup file; false, after an error box, when the product's
// key names no setup file of this product.
bool DelegateMaintenance(TtwRunState& state);
bool CheckRequirements(TtwRunState& state);
// The format with its first "%s" replaced by the argument (the engine's numbered messages).
std::string FormatOne(std::string format, const std::string& argument);
bool SelectComponents(TtwRunState& state);

} // namespace tw::engine
