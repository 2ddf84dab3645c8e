// The engine's environment on the emulated machine: built at first use from the machine, as Windows builds
// a new process's environment from the system and user settings.
#include "platform/Environment.h"

#include <mutex>

#include "platform/Registry.h"
#include "platform/posix/Machine.h"

namespace tw::platform {

namespace {

using Block = posix::Machine::EnvironmentBlock;

// Registry strings may carry their terminating NUL; the text is cut at the first one.
std::string AsText(const RegValue& value) {
    std::string text = value.data;
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

// A nonzero enumeration result leaves the block unchanged, and values that are not strings are
// skipped.
void AddRegistryVariables(Block& block, RegRoot root, const char* key) {
    std::vector<std::pair<std::string, RegValue>> values;
    if (RegEnumValues(root, key, values) != 0) return;
    // Expandable values refer to the variables set before them, as Windows resolves them.
    for (const auto& [name, value] : values) {
        if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) continue;
        std::string text = AsText(value);
        if (value.type == REG_EXPAND_SZ) {
            // Each %name% found in the block is replaced, and scanning resumes after the inserted
            // text, so that text is not expanded again. An unknown name stays as written, and its
            // closing % becomes the next opening one. For example, with TEMP=C:\W\TEMP, %TEMP%\x
            // becomes C:\W\TEMP\x.
            for (std::size_t at = text.find('%'); at != std::string::npos;) {
                auto end = text.find('%', at + 1);
                if (end == std::string::npos) break;
                auto found = block.find(text.substr(at + 1, end - at - 1));
                if (found == block.end()) {
                    at = end;
                    continue;
                }
                text.replace(at, end - at + 1, found->second);
                at = text.find('%', at + found->second.size());
            }
        }
        block[name] = text;
    }
}

// Built-in defaults come first so registry values can refer to them or replace them. NT
// configurations drop COMSPEC and add the profile and system variables.
Block BuildBlock() {
    const auto& config = posix::CurrentMachine().Config();
    Block block;
    block["windir"] = config.WindowsDir();
    block["TEMP"] = block["TMP"] = config.WindowsDir() + "\\TEMP";
    block["COMSPEC"] = config.WindowsDir() + "\\COMMAND.COM";
    block["PATH"] = config.WindowsDir() + ";" + config.WindowsDir() + "\\COMMAND";
    if (config.IsNT()) {
        block.erase("COMSPEC");
        block["SystemRoot"] = config.WindowsDir();
        block["SystemDrive"] = "C:";
        block["USERNAME"] = config.userName;
        block["USERPROFILE"] = config.UserProfileDir();
        block["ALLUSERSPROFILE"] = config.ProfilesDir() + "\\All Users";
        block["APPDATA"] = config.UserProfileDir() + "\\Application Data";
        block["HOMEDRIVE"] = "C:";
        // Drops the drive letter and colon: a profile directory of C:\P gives a HOMEPATH of \P.
        block["HOMEPATH"] = config.UserProfileDir().substr(2);
        block["COMPUTERNAME"] = config.computerName;
        block["USERDOMAIN"] = config.computerName;
        block["ProgramFiles"] = "C:\\Program Files";
        block["CommonProgramFiles"] = "C:\\Program Files\\Common Files";
        AddRegistryVariables(block, RegRoot::LocalMachine,
                             "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");
        // The user key is read last, so its variables override same-named machine ones and can
        // expand them.
        AddRegistryVariables(block, RegRoot::CurrentUser, "Environment");
    }
    return block;
}

// Runs `use` on the environment of the attached machine under its lock.
template <typename Use> auto WithBlock(Use use) {
    // The block is built lazily under the machine's mutex, so concurrent first uses build it once;
    // the lock is held while use runs.
    auto& machine = posix::CurrentMachine();
    std::lock_guard lock(machine.EnvironmentMutex());
    if (!machine.Environment()) machine.Environment() = BuildBlock();
    return use(*machine.Environment());
}

} // namespace

std::optional<std::string> GetEnvironmentVariable(std::string_view name) {
    return WithBlock([&](Block& block) -> std::optional<std::string> {
        auto found = block.find(name);
        if (found == block.end()) return std::nullopt;
        return found->second;
    });
}

// A nullopt value removes the variable; the call returns true in every case.
bool SetEnvironmentVariable(std::string_view name, const std::optional<std::string>& value) {
    return WithBlock([&](Block& block) {
        if (value)
            block[std::string(name)] = *value;
        else
            block.erase(std::string(name));
        return true;
    });
}

// Returns a copy taken under the lock, which later changes do not alter.
std::map<std::string, std::string, TextLess> GetEnvironmentBlock() {
    return WithBlock([](Block& block) { return block; });
}

} // namespace tw::platform
