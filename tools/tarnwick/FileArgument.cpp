// File arguments of the toolbox: the drive-letter rule, and reading the file an argument names.
#include "FileArgument.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/WinError.h"
#include "platform/posix/HostFiles.h"
#include "platform/posix/Machine.h"
#include "system/nvFileUtils.h"

namespace tw::tool {

namespace fs = std::filesystem;

// PrintUsage in Main.cpp prints this text at the end of every usage listing, so a change here
// shows up in all of them.
const char* const FileArgumentRule =
    "FILE: a path with a drive letter (C:\\..., any case, either slash) is a path on the machine;\n"
    "anything else is a host path, relative to the current folder.";

namespace {

// Turns the platform's last error after a failed machine-path lookup into the REASON of
// CannotOpen. Any code other than the two named ones is reported as the path leaving its drive.
std::string MachinePathProblem(uint32_t error) {
    switch (error) {
    case platform::ERROR_PATH_NOT_FOUND:
        return "the machine has no such drive";
    case platform::ERROR_INVALID_NAME:
        return "not a valid file name";
    default:
        return "the path leaves its drive";
    }
}

// The host path as the file system resolves it, so that links and ".." compare as what they lead to.
fs::path Resolved(const std::string& host) {
    std::error_code error;
    // weakly_canonical resolves the part of the path that exists and keeps a missing tail as
    // written, so a file that does not exist yet still resolves. If either step fails, the text as
    // given is used.
    const fs::path resolved = fs::weakly_canonical(fs::absolute(host, error), error);
    return error ? fs::path(host) : resolved;
}

} // namespace

std::runtime_error CannotOpen(const std::string& argument, const std::string& reason) {
    return std::runtime_error("cannot open " + argument + ": " + reason);
}

// Only the first two characters are checked: "c:", "C:foo" and "z:/x" all count as machine paths,
// while "1:\x" and a one-character argument do not.
bool IsMachinePath(std::string_view argument) {
    return argument.size() >= 2 && argument[1] == ':' &&
           ((argument[0] >= 'A' && argument[0] <= 'Z') || (argument[0] >= 'a' && argument[0] <= 'z'));
}

std::string HostPathOf(const std::string& argument) {
    // A host path is returned as given; it is not checked for existence here.
    if (!IsMachinePath(argument)) return argument;
    const std::string host = platform::posix::HostPathOf(argument);
    // An empty result marks the failure, and the reason is read from the platform's last error
    // straight after the call.
    if (host.empty()) throw CannotOpen(argument, MachinePathProblem(platform::GetLastError()));
    return host;
}

std::string MachinePathOf(const std::string& argument) {
    if (IsMachinePath(argument)) return argument;
    // Both the file and each drive folder are resolved, so links and ".." on either side compare
    // by the folder they reach.
    const fs::path file = Resolved(argument);
    const platform::posix::Machine& machine = platform::posix::CurrentMachine();
    // Drives are tried from A to Z and the first folder that contains the file wins, so a drive
    // folder nested inside another resolves through the lower letter.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string folder = machine.DriveFolder(letter);
        if (folder.empty()) continue;
        const fs::path relative = file.lexically_relative(Resolved(folder));
        // An empty result means the two paths have no common base, and a leading ".." means the
        // file lies outside this folder; either way the next drive is tried.
        if (relative.empty() || *relative.begin() == "..") continue;
        // Example: with drive C at /m/c, the file /m/c/Windows/win.ini gives "Windows/win.ini" and
        // then "C:\Windows\win.ini". The drive folder itself gives "." and then "C:\".
        std::string path = std::string(1, letter) + ":\\" + (relative == "." ? "" : relative.string());
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }
    throw CannotOpen(argument, "it lies on no drive of the machine");
}

std::string ReadFileArgument(const std::string& argument) {
    const std::string host = HostPathOf(argument);
    std::error_code error;
    // The error_code overload returns false for a missing path instead of throwing, so the open
    // below reports it.
    if (fs::is_directory(host, error)) throw CannotOpen(argument, "it is a folder");
    // errno is cleared so that an old value is not reported; if the open fails without setting it,
    // ENOENT is named instead.
    errno = 0;
    std::ifstream in(host, std::ios::binary);
    if (!in) throw CannotOpen(argument, std::strerror(errno ? errno : ENOENT));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read failure without errno is reported as EIO.
    if (in.bad()) throw CannotOpen(argument, std::strerror(errno ? errno : EIO));
    return bytes;
}

void WriteFileArgument(const std::string& argument, const std::string& bytes) {
    // A machine path is written through the machine's file services; a host path is truncated and
    // rewritten directly.
    if (IsMachinePath(argument)) {
        if (!system::WriteWholeFile(argument, bytes)) throw std::runtime_error("cannot write " + argument);
        return;
    }
    std::ofstream out(argument, std::ios::binary | std::ios::trunc);
    if (!(out << bytes)) throw std::runtime_error("cannot write " + argument);
}

} // namespace tw::tool
