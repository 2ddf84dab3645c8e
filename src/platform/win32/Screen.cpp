// The engine's windows are real ones on Windows, so there is no window transcript; progress goes to the
// standard error handle when it is a console.
#include "platform/win32/WindowsSupport.h"

#include "platform/Console.h"
#include "platform/Screen.h"

namespace tw::platform {

void RecordWindow(std::string_view /*line*/) {}

std::vector<std::string> ReadWindowTranscript() {
    return {};
}

bool StderrIsTerminal() {
    return ErrorOutputIsTerminal();
}

void WriteStderr(std::string_view text) {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    for (std::size_t written = 0; written < text.size();) {
        DWORD count = 0;
        if (!::WriteFile(error, text.data() + written, static_cast<DWORD>(text.size() - written), &count,
                         nullptr) ||
            count == 0)
            return;
        written += count;
    }
}

} // namespace tw::platform
