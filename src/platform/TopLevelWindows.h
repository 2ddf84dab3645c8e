// The top-level windows of the Windows machine's desktop, as EnumWindows and GetWindowText give them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw::platform {

using WindowHandle = uintptr_t; // 0 is no window

struct TopLevelWindow {
    WindowHandle handle = 0;
    std::string title;
};

std::vector<TopLevelWindow> EnumTopLevelWindows();

} // namespace tw::platform
