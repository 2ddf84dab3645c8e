// The registry, INI, shortcut and environment items of the selected components: each addition is recorded
// in the action log before it is made; removals of registry values and keys and of INI keys are carried
// out directly and cannot be rolled back.
#pragma once

#include <string>
#include <string_view>

#include "install/Actions.h"
#include "install/ItemEvents.h"
#include "project/TWConditions.h"

namespace tw::project {
class TtwComponent;
class TtwMainDatabase;
} // namespace tw::project

namespace tw::install {

// What the per-component callbacks work with.
struct TItemRun {
    TInstallActions& Actions;
    TItemEvents& Events;
};

// Per-component callbacks; `package` is the context in which the component's texts are expanded. False
// after a write failure (shown in an error box).
bool InstallRegistryItems(project::TtwContext package, project::TtwComponent& component, TItemRun& run);
bool InstallIniItems(project::TtwContext package, project::TtwComponent& component, TItemRun& run);
// Always true: a link that cannot be saved is shown and passed over.
bool InstallShortcutItems(project::TtwContext package, project::TtwComponent& component, TItemRun& run);
// The environment variables of the main database and of every package, in order. True.
bool SetEnvironmentVariables(project::TtwMainDatabase& database, TItemRun& run);

// The elements of a ";"-separated list, trimmed, without empty ones and duplicates (also by short form),
// joined by ";"; on Windows 9x with `shortForm` in their short forms.
std::string NormalizePathList(std::string_view list, bool shortForm);

// The installation's error box: titled "Error", with the error icon.
void ShowItemError(std::string_view text);

} // namespace tw::install
