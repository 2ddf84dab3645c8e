// Makes a key of HKLM's 32-bit view readable only, for everyone, and then runs a program: the key's
// security lives in the Wine session alone (the registry files keep none), so the program that meets the
// key must start while this session lasts.
//   windows_read_only_key KEY PROGRAM [ARGUMENT...]
// Exits with the program's exit code; 125 when the key or the program fails.
#include <windows.h>

#include <sddl.h>

#include <string>

namespace {

constexpr int kFailed = 125;

bool MakeReadOnly(const char* subKey) {
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;KR;;;WD)", SDDL_REVISION_1, &readOnly,
                                                                nullptr))
        return false;
    HKEY key = nullptr;
    LONG error = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, WRITE_DAC | KEY_WOW64_32KEY, &key);
    if (error == ERROR_SUCCESS) {
        error = ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, readOnly);
        ::RegCloseKey(key);
    }
    ::LocalFree(readOnly);
    return error == ERROR_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || !MakeReadOnly(argv[1])) return kFailed;
    std::string commandLine;
    for (int i = 2; i < argc; ++i) commandLine += std::string(i > 2 ? " \"" : "\"") + argv[i] + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return kFailed;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = kFailed;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return int(exitCode);
}
