// What the package commands share: files named by the path rule, the cabinet module written out for the
// toolbox's own use, and the text form of cabinet entries.
#pragma once

#include <string>

#include "Command.h"
#include "package/TWUnpacker.h"

namespace tw::tool {

// Takes "--machine DIR" and makes it the machine of this command and of the cabinet module.
void SelectMachineFrom(Arguments& arguments);
// The whole file; throws "cannot open FILE: REASON".
std::string ReadEitherFile(const std::string& path);

// The module resource written to a temporary host folder for the life of the object.
class ToolModule {
public:
    ToolModule();
    ~ToolModule();
    ToolModule(const ToolModule&) = delete;
    ToolModule& operator=(const ToolModule&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string folder_, path_;
};

// "SIZE  YYYY-MM-DD HH:MM:SS  RHSA  NAME" for one entry.
std::string EntryLine(const std::string& name, uint32_t size, uint32_t attributes, system::TDateTime date);
// Callbacks that extract every entry below `folder` (names made with the folder's separator, folders
// created, an existing file replaced) and print each name.
package::TUnpackCallbacks ExtractInto(const std::string& folder);

// Runs the unpacker. On failure it says why on stderr: "cannot open the next volume NAME of FILE: no such
// file" when a volume of the set is missing beside FILE (the module asks for a volume only then), else
// "FILE: FAILURE".
bool ExtractOrExplain(package::TtwUnpacker& unpacker, package::TUnpackCallbacks callbacks,
                      const std::string& file, const std::string& failure);

} // namespace tw::tool
