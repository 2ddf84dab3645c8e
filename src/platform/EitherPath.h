// Files named by the toolbox's path rule: a path that starts with a drive letter is a path on the machine,
// anything else is a path of the host. The cabinet module works on both, so that the engine extracts on the
// machine and an author's toolbox extracts on the host through the same code. On Windows host and machine
// are one: every path is a Windows path and keeps all its attributes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/DynamicLibrary.h"
#include "platform/Files.h"

namespace tw::platform {

// "C:\..." or "c:/...": a drive letter and a colon.
bool IsMachinePath(std::string_view path);

// CreateFile with the same meaning of access, sharing and disposition; a host file ignores the sharing.
std::unique_ptr<FileHandle> CreateEitherFile(std::string_view path, uint32_t access, uint32_t share,
                                             uint32_t disposition);
bool EitherFileExists(std::string_view path);
// The path of the existing file that `path` names, "" when there is none. The machine matches names
// without regard to case itself; on the host, when the exact name is missing, the one file of its folder
// whose name equals it ignoring ASCII case is taken (none when two such files make it ambiguous), as media
// written on Windows name their files in any case.
std::string FindEitherFile(std::string_view path);
// Sets the last write time and the attributes (read-only, hidden, system, archive; a host file keeps only
// read-only, as its write permission).
bool SetEitherFileTimeAndAttributes(std::string_view path, FileTime lastWrite, uint32_t attributes);
// The same through the file's open handle, which saves opening it again.
bool SetEitherFileTimeAndAttributes(std::string_view path, FileHandle& file, FileTime lastWrite,
                                    uint32_t attributes);
// Creates the folder and every missing parent.
bool CreateEitherFolders(std::string_view path);
// LoadLibraryEx for a machine path; a host path is loaded as it is.
std::unique_ptr<DynamicLibrary> LoadEitherLibrary(std::string_view path);
// The separator that joins names in such a path: "\" on the machine, "/" on the host.
char EitherSeparator(std::string_view path);

// Shared by the hosts' halves of the functions above.
// Creates each missing folder along a Windows path, from the first one below its root: the drive's root
// ("C:\") or, in a network name, the share ("\\server\share\"), which cannot be created.
bool CreateMachineFolders(std::string_view path);
// The attributes to give SetFileAttributes: FILE_ATTRIBUTE_NORMAL stands for none.
uint32_t AttributesToSet(uint32_t attributes);

} // namespace tw::platform
