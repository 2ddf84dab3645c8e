// The emulated Windows machine: a host folder with machine.ini, one folder per drive, the registry and the
// machine's state. One machine is attached to the process; every platform service works on it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/posix/MachineConfig.h"
#include "platform/posix/NameCache.h"
#include "platform/posix/RegistryStore.h"

namespace tw::platform::posix {

class Machine {
public:
    // Creates a machine in `folder` (which must not hold one yet): machine.ini, the drive folders with the
    // Windows folder tree, and a registry with the keys Windows has after setup.
    static void Create(const std::string& folder, OsKind kind);
    // Opens the machine in `folder`; throws MachineError when it is missing or damaged.
    explicit Machine(const std::string& folder);

    const std::string& Folder() const { return folder_; }
    const MachineConfig& Config() const { return config_; }
    RegistryStore& Registry() { return *registry_; }
    // Host folder for the machine's own bookkeeping (locks, transcript, restart requests).
    std::string StateFolder() const { return folder_ + "/state"; }

    // The host path of a full Windows path ("C:\..."), components matched without regard to case against
    // the entries that exist; the components that do not exist keep their case. Returns "" and sets the
    // last error for a path outside the drives or one that leaves its drive.
    std::string HostPath(std::string_view fullPath) const;
    // The host folder of a drive, or "" when the machine has no such drive.
    std::string DriveFolder(char letter) const;

    // The folder listings behind the case-insensitive lookups of HostPath.
    NameCache& Names() const { return names_; }

    std::string CurrentDirectory() const;
    void SetCurrentDirectory(std::string directory);

    // The process environment, built from the machine at first use; guarded by EnvironmentMutex().
    using EnvironmentBlock = std::map<std::string, std::string, TextLess>;
    std::optional<EnvironmentBlock>& Environment() { return environment_; }
    std::mutex& EnvironmentMutex() { return environmentMutex_; }

private:
    // Whether the existing part of `host` resolves outside the drive folder `root` through a link.
    static bool LeavesDrive(const std::string& root, const std::string& host);
    // The host path of `names` below the drive folder `root` when every folder on the way exists under
    // exactly its name and none is a link (one call instead of one per level); "" otherwise.
    std::string ResolveInPlainFolder(const std::string& root, const std::vector<std::string>& names) const;
    // The host path found level by level, each name matched without regard to case.
    std::string ResolveByComponents(const std::string& root, const std::vector<std::string>& names) const;

    std::string folder_;
    MachineConfig config_;
    std::unique_ptr<RegistryStore> registry_;
    mutable NameCache names_;
    mutable std::mutex mutex_;
    std::string currentDirectory_ = "C:\\";
    std::optional<EnvironmentBlock> environment_;
    std::mutex environmentMutex_;
};

// Attaches the machine in `folder` to the process, replacing any attached one; throws MachineError.
void AttachMachine(const std::string& folder);
void DetachMachine();
// The attached machine; with none, attaches the one named by TARNWICK_MACHINE, else throws MachineError.
Machine& CurrentMachine();
// The same, but nullptr when no machine is attached and TARNWICK_MACHINE names none.
Machine* FindCurrentMachine();

} // namespace tw::platform::posix
