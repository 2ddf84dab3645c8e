// Processes on Windows: CreateProcessA with the working folder and the show command, the process handle to
// wait on, and the running program's path.
#include "platform/win32/WindowsSupport.h"

#include "platform/Process.h"
#include "platform/WinError.h"
#include "platform/win32/ProcessHandle.h"

namespace tw::platform {

namespace {

class WindowsProcess final : public Process {
public:
    explicit WindowsProcess(HANDLE process) : process_(process) {}

    bool Wait(uint32_t milliseconds) override {
        return ::WaitForSingleObject(process_.Get(), milliseconds) == WAIT_OBJECT_0;
    }

    // Windows would report STILL_ACTIVE for a running process; the contract knows only ended ones. A wait
    // that fails keeps Windows' own error.
    bool GetExitCode(uint32_t& code) override {
        const DWORD waited = ::WaitForSingleObject(process_.Get(), 0);
        if (waited == WAIT_TIMEOUT) return win32::FailWith(ERROR_INVALID_FUNCTION);
        if (waited != WAIT_OBJECT_0) return false;
        DWORD exitCode = 0;
        if (!::GetExitCodeProcess(process_.Get(), &exitCode)) return false;
        code = exitCode;
        return true;
    }

private:
    win32::UniqueKernelHandle process_;
};

} // namespace

std::unique_ptr<Process> win32::AdoptProcessHandle(HANDLE process) {
    return std::make_unique<WindowsProcess>(process);
}

// Windows finds the program itself: the words of an unquoted name with blanks are tried in turn, ".exe" is
// added, and a bare name is looked for in the program's, the current, the system and the Windows folders.
std::unique_ptr<Process> CreateProcess(std::string_view commandLine, std::string_view workDir,
                                       int showCommand) {
    std::string line(commandLine); // CreateProcessA may write into it
    const std::string folder(workDir);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCommand);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup, &started))
        return nullptr;
    ::CloseHandle(started.hThread);
    return win32::AdoptProcessHandle(started.hProcess);
}

std::string GetModuleFileName() {
    std::string path(MAX_PATH, '\0');
    while (true) {
        const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return path.substr(0, length);
        path.resize(path.size() * 2); // cut short: ask again with room for more
    }
}

} // namespace tw::platform
