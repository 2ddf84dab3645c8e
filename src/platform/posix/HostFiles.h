// Host-side helpers of the file services: Windows paths to host paths, errno to Windows errors, the
// machine's attribute bits and the byte-range locks that emulate sharing modes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Files.h"

namespace tw::platform::posix {

// The host path of a Windows path (made full first); "" with the last error set when it has none.
std::string HostPathOf(std::string_view path);
// Tell the machine's name lookups about an entry the machine created or removed.
void NoteChanged(const std::string& host);
// Sets the last error from errno and returns false.
bool FailFromErrno(int error);
// A file handle that owns the open descriptor.
std::unique_ptr<FileHandle> MakeFileHandle(int fd);

// Attribute bits beyond read-only and directory (hidden, system, archive) are kept in an extended attribute.
uint32_t ReadAttributes(const std::string& host);
bool WriteAttributes(const std::string& host, uint32_t attributes);
// The same on an open descriptor whose current mode is `mode`.
bool WriteAttributes(int fd, mode_t mode, uint32_t attributes);

// Sharing modes as byte-range locks on the open file description: an open handle announces the access it
// has and the access it denies, and a new open (or a deletion) that conflicts is refused.
bool ShareConflicts(int fd, uint32_t access, uint32_t share);
bool DeleteConflicts(const std::string& host); // some open handle does not share delete access
void AnnounceShare(int fd, uint32_t access, uint32_t share);

} // namespace tw::platform::posix
