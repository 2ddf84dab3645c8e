// The window transcript in the machine's state folder, and the terminal.
#include "platform/posix/Screen.h"

#include <unistd.h>

#include <fstream>

#include "platform/posix/Machine.h"

namespace tw::platform {

namespace {

// The path is looked up on every call, so each attached machine keeps its own windows.txt in its
// state folder.
std::string TranscriptFile() {
    return posix::CurrentMachine().StateFolder() + "/windows.txt";
}

} // namespace

// Each call opens the file in append mode, so earlier lines stay and the file is created on first
// use; the stream closes at the end of the statement.
void RecordWindow(std::string_view line) {
    std::ofstream(TranscriptFile(), std::ios::app) << line << "\n";
}

std::vector<std::string> ReadWindowTranscript() {
    std::vector<std::string> lines;
    std::ifstream in(TranscriptFile());
    // A transcript that does not exist yet gives an empty list, because getline fails at once on a
    // stream that did not open.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void WriteStderr(std::string_view text) {
    // write may take fewer bytes than asked, so the loop resumes at the offset reached; an error
    // or a zero count ends it silently.
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t count = write(STDERR_FILENO, text.data() + written, text.size() - written);
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

} // namespace tw::platform
