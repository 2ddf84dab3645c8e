// Work left for the next restart of Windows: replacing or deleting files that are in use, and deleting the
// running program after it has ended.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::system {

// Moves `source` over `dest` at the next restart; with an empty `dest`, deletes `source` then. Nothing
// happens when the source does not exist. NT keeps the work in PendingFileRenameOperations, Windows 9x in
// the [Rename] section of wininit.ini.
void ReplaceAtRestart(std::string_view source, std::string_view dest);
void DeleteAtRestart(std::string_view path);
// Deletes the running program's file (and, with `removeFolder`, its folder) once the program has ended, by a
// batch file in the folder above that waits for it.
void DeleteSelfLater(bool removeFolder);
// The same, then removes each of the folders, in order, when it is empty; the last is the outermost (the
// batch file lies beside it).
void DeleteSelfLater(const std::vector<std::string>& folders);

} // namespace tw::system
