// What the engine shows of its own on the machine's screen besides message boxes: its windows are written
// to the machine's window transcript (which tests read), and progress goes to the terminal when stderr is
// one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::platform {

// Appends a line describing a window that was shown or closed (on Windows, where the windows are real, there
// is no transcript: nothing is recorded and nothing is read back).
void RecordWindow(std::string_view line);
// The lines recorded on the attached machine so far, oldest first.
std::vector<std::string> ReadWindowTranscript();

// Whether stderr is a terminal, where progress may be drawn.
bool StderrIsTerminal();
// Writes to stderr as it is (progress lines use "\r").
void WriteStderr(std::string_view text);

} // namespace tw::platform
