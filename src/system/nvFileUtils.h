// File and folder services on which the installation engine builds.
#pragma once

#include <string>

#include "platform/Files.h"

namespace tw::system {

// Reads one line: the text up to the next carriage return, line feeds dropped, in pieces of 100 bytes; the
// file position is left just after the carriage return.
std::string ReadTextLine(platform::FileHandle& file);
// Writes the text followed by CR LF.
bool WriteTextLine(platform::FileHandle& file, const std::string& text);
// The position is at or after the end of the file.
bool AtEndOfFile(platform::FileHandle& file);

} // namespace tw::system
