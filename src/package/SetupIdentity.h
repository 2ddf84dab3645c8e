// Which product a setup file installs, read from the project database in its presetup cabinet.
#pragma once

#include <string>
#include <string_view>

namespace tw::package {

// Whether `file` is a setup file (an engine followed by a package) whose project has the AppID `appID`
// (compared ignoring case; an empty AppID is "App"). Only the project database is taken out of the file,
// through the cabinet module at `unpackModule`, into `scratchFolder`, which is removed again.
bool IsSetupOfProduct(const std::string& file, std::string_view appID, const std::string& unpackModule,
                      const std::string& scratchFolder);

} // namespace tw::package
