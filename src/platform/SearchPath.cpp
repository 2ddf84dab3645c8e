// The search for files named without a folder.
#include "platform/SearchPath.h"

#include <vector>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"

namespace tw::platform {

// A name with a backslash or colon gives one candidate, made full; a bare name gives three, tried
// in order: the current, system, then Windows folder.
std::string SearchPath(std::string_view name, std::string_view extension) {
    std::vector<std::string> candidates;
    if (name.find_first_of("\\:") != std::string_view::npos) {
        candidates.push_back(GetFullPathName(name));
    } else {
        for (const std::string& folder : {GetCurrentDirectory(), GetSystemDirectory(), GetWindowsDirectory()})
            candidates.push_back(folder + (folder.ends_with('\\') ? "" : "\\") + std::string(name));
    }
    // Without a backslash or colon, npos + 1 wraps to 0 and the whole name is checked;
    // "tools.d\app" looks only at "app", so it still gets the extension.
    const bool hasExtension = name.substr(name.find_last_of("\\:") + 1).find('.') != std::string_view::npos;
    for (const auto& candidate : candidates) {
        if (candidate.empty()) continue;
        if (FileExists(candidate)) return candidate;
        // The name as given is tried first, so "app" wins over "app.exe" in the same folder.
        if (!hasExtension && !extension.empty() && FileExists(candidate + std::string(extension)))
            return candidate + std::string(extension);
    }
    return {};
}

} // namespace tw::platform
