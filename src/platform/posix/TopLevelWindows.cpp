// The emulated machine has no desktop: no program on it shows a window.
#include "platform/TopLevelWindows.h"

namespace tw::platform {

std::vector<TopLevelWindow> EnumTopLevelWindows() {
    return {};
}

} // namespace tw::platform
