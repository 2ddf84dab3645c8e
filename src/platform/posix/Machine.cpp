// Creating, opening and attaching the emulated machine, and mapping its Windows paths to host paths.
#include "platform/posix/Machine.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/WinError.h"
#include "platform/posix/MachineSetup.h"

namespace tw::platform::posix {

namespace {

std::unique_ptr<Machine>& Attached() {
    static std::unique_ptr<Machine> machine;
    return machine;
}

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw MachineError("no machine at " + std::filesystem::path(path).parent_path().string() +
                           ": cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsInvalidNameChar(char c) {
    return static_cast<unsigned char>(c) < 32 ||
           std::string_view("<>:\"|?*/").find(c) != std::string_view::npos;
}

// A descriptor of `folder` when it is a folder reached by exactly these names, without any symbolic link
// on the way; -1 otherwise. One call checks what would otherwise take one lstat per level.
int OpenPlainFolder(const std::string& folder) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how));
}

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

} // namespace

void Machine::Create(const std::string& folder, OsKind kind) {
    namespace fs = std::filesystem;
    if (fs::exists(fs::path(folder) / "machine.ini"))
        throw MachineError("a machine exists already at " + folder);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw MachineError("cannot create " + folder + ": " + error.message());
    MachineConfig config = DefaultMachineConfig(kind);
    for (const auto& drive : config.drives) fs::create_directories(fs::path(folder) / drive.folder);
    RegistryStore::Create(folder + "/registry.db");
    fs::create_directories(fs::path(folder) / "state");
    {
        std::ofstream ini(folder + "/machine.ini", std::ios::binary);
        ini << FormatMachineIni(config);
        if (!ini) throw MachineError("cannot write " + folder + "/machine.ini");
    }
    AttachMachine(folder);
    SetUpWindows(CurrentMachine());
}

Machine::Machine(const std::string& folder) : folder_(folder) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    config_ = ParseMachineIni(ReadHostFile(folder_ + "/machine.ini"));
    for (const auto& drive : config_.drives) {
        struct stat info;
        if (stat(DriveFolder(drive.letter).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            throw MachineError("machine " + folder_ + ": the folder of drive " +
                               std::string(1, drive.letter) + ": (" + drive.folder + ") is missing");
    }
    registry_ = std::make_unique<RegistryStore>(folder_ + "/registry.db");
}

std::string Machine::DriveFolder(char letter) const {
    const DriveConfig* drive = config_.FindDrive(letter);
    return drive ? folder_ + "/" + drive->folder : std::string();
}

std::string Machine::HostPath(std::string_view fullPath) const {
    if (fullPath.size() < 2 || fullPath[1] != ':') {
        SetLastError(ERROR_BAD_PATHNAME);
        return {};
    }
    const std::string root = DriveFolder(fullPath[0]);
    if (root.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return {};
    }
    std::vector<std::string> names;
    std::string_view rest = fullPath.substr(2);
    while (!rest.empty()) {
        auto slash = rest.find('\\');
        std::string name(rest.substr(0, slash));
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        if (name.empty()) continue;
        if (name == "." || name == ".." ||
            std::find_if(name.begin(), name.end(), IsInvalidNameChar) != name.end()) {
            SetLastError(ERROR_INVALID_NAME);
            return {};
        }
        names.push_back(std::move(name));
    }
    if (names.empty()) return root;
    if (std::string host = ResolveInPlainFolder(root, names); !host.empty()) return host;
    return ResolveByComponents(root, names);
}

std::string Machine::ResolveInPlainFolder(const std::string& root,
                                          const std::vector<std::string>& names) const {
    std::string folder = root;
    for (size_t i = 0; i + 1 < names.size(); ++i) folder += "/" + names[i];
    const int fd = OpenPlainFolder(folder);
    if (fd < 0) return {};
    const std::string& last = names.back();
    struct stat info;
    bool existing = fstatat(fd, last.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    std::string name = last;
    if (!existing) {
        const std::string found = names_.Find(folder, last);
        existing = !found.empty() && fstatat(fd, found.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (existing) name = found;
    }
    close(fd);
    const std::string host = folder + "/" + name;
    if (existing && S_ISLNK(info.st_mode) && LeavesDrive(root, host)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return {};
    }
    return host;
}

std::string Machine::ResolveByComponents(const std::string& root,
                                         const std::vector<std::string>& names) const {
    std::string host = root;
    bool existing = true; // whether every component so far exists
    bool linked = false;  // whether one of them is a symbolic link
    for (std::string name : names) {
        if (existing) {
            struct stat info;
            if (lstat((host + "/" + name).c_str(), &info) != 0) {
                const std::string found = names_.Find(host, name);
                existing = !found.empty() && lstat((host + "/" + found).c_str(), &info) == 0;
                if (existing) name = found;
            }
            linked = linked || (existing && S_ISLNK(info.st_mode));
        }
        host += "/" + name;
    }
    // Without a link among its components a path cannot leave its drive: ".." was refused above.
    if (linked && LeavesDrive(root, host)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return {};
    }
    return host;
}

bool Machine::LeavesDrive(const std::string& root, const std::string& host) {
    // A link must not lead out of the drive: the deepest existing part has to resolve inside its folder.
    std::string deepest = host;
    while (!std::filesystem::exists(std::filesystem::symlink_status(deepest)) && deepest.size() > root.size())
        deepest = std::filesystem::path(deepest).parent_path().string();
    const std::string realRoot = RealPath(root), realDeepest = RealPath(deepest);
    const bool dangling = realDeepest.empty() && std::filesystem::is_symlink(deepest);
    return dangling ||
           (!realDeepest.empty() && realDeepest != realRoot && !realDeepest.starts_with(realRoot + "/"));
}

std::string Machine::CurrentDirectory() const {
    std::lock_guard lock(mutex_);
    return currentDirectory_;
}

void Machine::SetCurrentDirectory(std::string directory) {
    std::lock_guard lock(mutex_);
    currentDirectory_ = std::move(directory);
}

void AttachMachine(const std::string& folder) {
    Attached() = std::make_unique<Machine>(folder);
}

void DetachMachine() {
    Attached().reset();
}

Machine* FindCurrentMachine() {
    if (!Attached()) {
        const char* folder = std::getenv("TARNWICK_MACHINE");
        if (!folder || !*folder) return nullptr;
        AttachMachine(folder);
    }
    return Attached().get();
}

Machine& CurrentMachine() {
    Machine* machine = FindCurrentMachine();
    if (!machine) throw MachineError("no machine: set TARNWICK_MACHINE or pass --machine DIR");
    return *machine;
}

} // namespace tw::platform::posix
