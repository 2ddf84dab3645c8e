// Administrative rights, from the groups of the process token.
#include "system/nvNTSecurity.h"

#include "platform/SystemInfo.h"

namespace tw::system {

bool IsAdmin() {
    if (platform::GetVersionEx().platformId != platform::VER_PLATFORM_WIN32_NT) return true;
    return platform::IsUserAdmin();
}

} // namespace tw::system
