// tarnwick machine hold, machine reboot, machine logoff, version, lnk show, lnk create: files in use,
// restarts, file versions and shell links on the emulated machine.
#include <charconv>
#include <cstdio>
#include <memory>
#include <vector>

#include "Command.h"
#include "platform/AsciiCase.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Restart.h"
#include "platform/SessionEnd.h"
#include "platform/WinError.h"
#include "platform/posix/HostCommand.h"
#include "system/nvFileUtils.h"
#include "system/nvFileVersion.h"
#include "system/nvShellLink.h"

namespace tw::tool {

namespace {

// The code comes from the platform's last error, so this must be called right after the failing
// call and before any other platform call.
std::string Error(const std::string& what) {
    return what + " (error " + std::to_string(platform::GetLastError()) + ")";
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "tarnwick: %s\n", message.c_str());
    return 1;
}

int MachineHold(const Arguments& words) {
    // Splits at the first "--": "a.dll b.exe -- cmd x" gives files {a.dll, b.exe} and command
    // {cmd, x}; without "--" the command stays empty.
    Arguments files = words, command;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i] != "--") continue;
        command.assign(files.begin() + i + 1, files.end());
        files.resize(i);
        break;
    }
    // The machine option is taken only from the words before "--", leaving the command's own words
    // untouched.
    AttachMachineFrom(files);
    if (files.empty() || command.empty()) throw UsageError{"expected FILE... -- CMD"};
    std::vector<std::unique_ptr<platform::FileHandle>> holds;
    for (const auto& file : files) {
        // Held as a running program holds its image: readable by others, not writable, not deletable.
        holds.push_back(platform::CreateFile(file, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                             platform::OPEN_EXISTING));
        // The first file that cannot be opened ends the command; handles already opened are
        // released when holds goes out of scope.
        if (!holds.back()) return Fail(Error("cannot hold " + file));
    }
    std::string error;
    // The holds stay open for the whole run of the command and close only when this function
    // returns.
    const int code = platform::posix::RunHostCommand(command, error);
    // A negative code means the command did not run and `error` says why; any nonzero exit status
    // becomes 1.
    if (code < 0) return Fail(error);
    return code == 0 ? 0 : 1;
}

int MachineReboot(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    if (!arguments.empty()) throw UsageError{"expected no arguments"};
    const auto report = platform::RestartMachine();
    for (const auto& line : report) std::printf("%s\n", line.c_str());
    // An empty report means no restart work was pending.
    if (report.empty()) std::printf("nothing to do\n");
    return 0;
}

int MachineLogoff(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    if (!arguments.empty()) throw UsageError{"expected no arguments"};
    // One line is printed per answering process; an empty list means no program was running.
    const auto answers = platform::EndSession();
    for (const auto& answer : answers)
        std::printf("process %lld: %s\n", static_cast<long long>(answer.process), answer.answer.c_str());
    if (answers.empty()) std::printf("no program is running\n");
    return 0;
}

int Version(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    if (arguments.size() != 1) throw UsageError{"expected one FILE"};
    std::string text;
    // A file without version information is a failure, and the exit code is 1.
    if (!system::GetFileVersionText(arguments[0], text))
        return Fail(arguments[0] + " has no version information");
    std::printf("%s\n", text.c_str());
    return 0;
}

const char* ShowName(uint32_t command) {
    switch (command) {
    case platform::SW_SHOWMINNOACTIVE:
        return "min";
    case platform::SW_SHOWMAXIMIZED:
        return "max";
    case platform::SW_SHOWNORMAL:
        return "normal";
    // Unlisted show commands print as "other", and LnkShow prints the raw number beside the name.
    default:
        return "other";
    }
}

int LnkShow(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    if (arguments.size() != 1) throw UsageError{"expected one FILE"};
    // Checking existence first gives a missing file an error code; a file that exists but does not
    // parse is reported separately.
    if (!platform::FileExists(arguments[0])) return Fail(Error("cannot read " + arguments[0]));
    const auto link = system::ReadShellLink(system::ReadWholeFile(arguments[0]));
    if (!link) return Fail(arguments[0] + " is not a shell link or is damaged");
    std::printf(
        "Target: %s\nArguments: %s\nWorkDir: %s\nDescription: %s\nIcon: %s,%d\nHotkey: %u\nShow: %s (%u)\n",
        link->Target.c_str(), link->Arguments.c_str(), link->WorkDir.c_str(), link->Description.c_str(),
        link->IconFile.c_str(), link->IconIndex, link->Hotkey, ShowName(link->ShowCommand),
        link->ShowCommand);
    return 0;
}

// Trailing characters fail the end check and out-of-range values fail the error check; "12a" is
// rejected, and so is "70000" as a uint16_t.
template <typename Number> Number ParseNumber(const std::string& text, const char* what) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError{std::string(what) + " must be a number: '" + text + "'"};
    return value;
}

uint8_t ShowCode(const std::string& name) {
    // An omitted --show means normal, and names are compared ignoring ASCII case.
    if (name.empty() || SameText(name, "normal")) return 0;
    if (SameText(name, "min")) return 1;
    if (SameText(name, "max")) return 2;
    throw UsageError{"--show is normal, min or max"};
}

int LnkCreate(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    system::TnvShellLink link;
    link.Target = TakeOption(arguments, "--target");
    link.Arguments = TakeOption(arguments, "--args");
    link.WorkDir = TakeOption(arguments, "--workdir");
    link.Description = TakeOption(arguments, "--description");
    const std::string icon = TakeOption(arguments, "--icon"), hotkey = TakeOption(arguments, "--hotkey");
    link.ShowCmd = ShowCode(TakeOption(arguments, "--show"));
    // These checks run after every option has been taken, so exactly the FILE word may be left.
    if (arguments.size() != 1 || link.Target.empty()) throw UsageError{"expected FILE and --target PATH"};
    if (!hotkey.empty()) link.Hotkey = ParseNumber<uint16_t>(hotkey, "--hotkey");
    if (!icon.empty()) {
        // The last comma splits the text, so "a,b.dll,3" gives file "a,b.dll" and index 3; without
        // a comma, substr(0, npos) keeps the whole text and the index is left unchanged.
        const auto comma = icon.rfind(',');
        link.IconFile = icon.substr(0, comma);
        if (comma != std::string::npos)
            link.IconIndex = ParseNumber<int32_t>(icon.substr(comma + 1), "the icon index");
    }
    if (!link.SaveTo(arguments[0])) return Fail(Error("cannot write the shell link " + arguments[0]));
    // Prints link.LinkFile after SaveTo rather than echoing the argument.
    std::printf("wrote %s\n", link.LinkFile.c_str());
    return 0;
}

const Registration hold{"machine hold", "FILE... -- CMD",
                        "run CMD while the files are in use (they cannot be deleted or overwritten)",
                        MachineHold};
const Registration reboot{"machine reboot", "",
                          "restart the machine: pending renames, then RunOnce entries; prints what it did",
                          MachineReboot};
const Registration logoff{"machine logoff", "",
                          "end the session: ask every running setup, and print each answer", MachineLogoff};
const Registration version{"version", "FILE", "print the version of a program file", Version};
const Registration lnkShow{"lnk show", "FILE", "print the fields of a shell link", LnkShow};
const Registration lnkCreate{
    "lnk create",
    "FILE --target PATH [--args TEXT] [--workdir PATH] [--icon PATH,INDEX] [--hotkey N] "
    "[--show normal|min|max] [--description TEXT]",
    "write a shell link", LnkCreate};

} // namespace

} // namespace tw::tool
