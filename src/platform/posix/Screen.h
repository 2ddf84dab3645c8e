// What the engine shows of its own on the emulated machine's screen besides message boxes: its windows are
// written to the machine's window transcript (which tests read), and progress goes to the terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::platform {

// Appends a line describing a window that was shown or closed.
void RecordWindow(std::string_view line);
// The lines recorded on the attached machine so far, oldest first.
std::vector<std::string> ReadWindowTranscript();

// Writes to stderr as it is (progress lines use "\r").
void WriteStderr(std::string_view text);

} // namespace tw::platform
