// Running programs in a child process with their output captured in files. Under Wine the program may also be
// a host program (Z:/usr/bin/...). Wine starts those as Unix processes that no Windows handle follows, so the
// host's shell runs them, with their output in files, and leaves their exit code in a file that is waited
// for.
#include "platform/win32/WindowsSupport.h"

#include "support/Programs.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/win32/WideText.h"
#include "support/TempMachine.h"

namespace tw::test {
namespace {

using platform::win32::UniqueFileHandle;
using platform::win32::UniqueKernelHandle;

// A file that the child inherits as one of its standard handles.
UniqueFileHandle InheritedFile(const std::string& path, uint32_t access, uint32_t disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return UniqueFileHandle(::CreateFileA(path.c_str(), access,
                                          platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, &inherit,
                                          disposition, platform::FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The process's environment with the variables given added, as CreateProcess takes it.
std::string EnvironmentWith(const std::map<std::string, std::string>& env) {
    auto block = platform::GetEnvironmentBlock();
    for (const auto& [name, value] : env) block[name] = value;
    std::string strings;
    for (const auto& [name, value] : block) strings += name + "=" + value + '\0';
    return strings + '\0';
}

// Runs the command line with the standard handles given and waits for it; its exit code, -1 when it cannot
// start.
int RunAndWait(const std::vector<std::string>& words, std::string environment, HANDLE in, HANDLE out,
               HANDLE err) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::string commandLine = platform::JoinCommandLine(words);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessA(words[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, environment.data(),
                          nullptr, &startup, &started))
        return -1;
    const UniqueKernelHandle process(started.hProcess), thread(started.hThread);
    ::WaitForSingleObject(process.Get(), platform::INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.Get(), &code);
    return int(code);
}

// The host's path of a Windows path, under Wine; nothing elsewhere.
std::optional<std::string> HostPathOf(const std::string& path) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName) return std::nullopt;
    char* host = unixFileName(platform::win32::WideText(path).c_str());
    if (!host) return std::nullopt;
    std::string result = host;
    ::HeapFree(::GetProcessHeap(), 0, host);
    return result;
}

bool IsWindowsProgram(const std::string& path) {
    char magic[2] = {};
    std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
    return magic[0] == 'M' && magic[1] == 'Z';
}

// Runs a host program through the host's shell, which writes its output and then its exit code into `folder`.
int RunHostProgram(const std::string& hostProgram, const std::vector<std::string>& arguments,
                   const std::string& folder, const std::map<std::string, std::string>& env) {
    const std::string status = folder + "\\status";
    std::vector<std::string> words{
        "Z:\\bin\\sh", "-c",
        "out=$1 err=$2 status=$3; shift 3; \"$@\" >\"$out\" 2>\"$err\" </dev/null; "
        "echo $? >\"$status.part\" && mv \"$status.part\" \"$status\"",
        "sh"};
    for (const char* file : {"\\out", "\\err", "\\status"}) words.push_back(*HostPathOf(folder + file));
    words.push_back(hostProgram);
    words.insert(words.end(), arguments.begin(), arguments.end());
    if (RunAndWait(words, EnvironmentWith(env), nullptr, nullptr, nullptr) == -1) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!std::filesystem::exists(status))
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        else
            ::Sleep(10);
    return std::stoi(ReadHostFile(status));
}

} // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& env) {
    const std::string folder = MakeTempFolder();
    const std::string outFile = folder + "\\out", errFile = folder + "\\err";
    ProgramResult result;
    if (const auto hostProgram = HostPathOf(program); hostProgram && !IsWindowsProgram(program)) {
        result.exitCode = RunHostProgram(*hostProgram, arguments, folder, env);
    } else {
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const auto in = InheritedFile("NUL", platform::GENERIC_READ, platform::OPEN_EXISTING);
        const auto out = InheritedFile(outFile, platform::GENERIC_WRITE, platform::CREATE_ALWAYS);
        const auto err = InheritedFile(errFile, platform::GENERIC_WRITE, platform::CREATE_ALWAYS);
        result.exitCode = RunAndWait(words, EnvironmentWith(env), in.Get(), out.Get(), err.Get());
    }
    result.out = ReadHostFile(outFile);
    result.err = ReadHostFile(errFile);
    RemoveTree(folder);
    return result;
}

} // namespace tw::test
