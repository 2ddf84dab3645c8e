// tarnwick package info, package extract: a setup or package file as the engine reads it.
#include <cstdio>
#include <stdexcept>

#include "Command.h"
#include "FileArgument.h"
#include "ToolModule.h"
#include "common/PasswordInput.h"
#include "package/PackageFile.h"
#include "package/PackageFormat.h"
#include "platform/EitherPath.h"
#include "project/TWParams.h"

namespace tw::tool {

namespace {

package::TPackageTail ReadTail(const std::string& file) {
    // Opens an existing file for reading only, and other readers may keep it open at the same
    // time; the tail is then read from this handle.
    auto handle = platform::CreateEitherFile(file, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                             platform::OPEN_EXISTING);
    if (!handle) ReadEitherFile(file); // throws the reason
    return package::ReadPackageTail(*handle);
}

// Joins the names of the known bits set in flags with ", ", so pfScrambled plus
// pfSilentPreparation gives "scrambled, silent-preparation"; unknown bits are not named, and flags
// with no known bit give "none" even when other bits are set.
std::string FlagNames(uint32_t flags) {
    std::string names;
    const std::pair<uint32_t, const char*> known[] = {
        {package::pfScrambled, "scrambled"},
        {package::pfNoPreparationWindow, "no-preparation-window"},
        {package::pfSilentPreparation, "silent-preparation"}};
    for (const auto& [bit, name] : known)
        if (flags & bit) names += (names.empty() ? "" : ", ") + std::string(name);
    return names.empty() ? "none" : names;
}

void PrintTrailer(const std::string& trailer) {
    // An empty trailer is reported without parsing; the comma expression lets this void function
    // print and return in one statement.
    if (trailer.empty()) return std::printf("trailer variables: none\n"), void();
    project::TtwVariables variables;
    // A trailer that fails to load is only reported: info goes on to list the cabinets, and the
    // result stays 0.
    try {
        variables.LoadFromText(trailer, "variables");
    } catch (const std::exception& error) {
        std::printf("trailer: not readable (%s); the engine ignores it\n", error.what());
        return;
    }
    std::printf("trailer variables:\n");
    for (int i = 0; i < variables.Count(); ++i)
        std::printf("  %s=%s\n", variables[i].Name.c_str(), variables[i].Value.c_str());
}

int PackageInfo(const Arguments& words) {
    // A copy, so SelectMachineFrom can take its options out; exactly one FILE must remain after
    // that.
    Arguments arguments = words;
    SelectMachineFrom(arguments);
    if (arguments.size() != 1) throw UsageError{"expected FILE"};
    const std::string& file = arguments[0];
    const package::TPackageTail tail = ReadTail(file);
    // Without the marker the sizes mean nothing, so the command stops with 1 before printing
    // anything on stdout.
    if (!tail.markerFound) {
        std::fprintf(stderr,
                     "tarnwick: %s: no package marker in the last 64 KiB: not a setup or package file\n",
                     file.c_str());
        return 1;
    }
    // Valid() is only shown next to the file size here; info still lists both cabinets when it
    // fails, unlike extract, which stops.
    std::printf("engine size: %u\npackage size: %u\nfile size: %lld (%s)\nflags: %u (%s)\n", tail.EngineSize,
                tail.PackageSize, (long long)tail.FileSize,
                tail.Valid() ? "matches" : "does not match: the engine refuses the file", tail.Flags,
                FlagNames(tail.Flags).c_str());
    std::printf("presetup size: %llu\ndata size: %llu\n", (unsigned long long)tail.PresetupSize,
                (unsigned long long)tail.DataSize);
    PrintTrailer(tail.Trailer);
    ToolModule module;
    int result = 0;
    // Each section gets its own unpacker, built with the pfScrambled bit of the tail's flags.
    for (int section : {package::kPresetupSection, package::kPayloadSection}) {
        std::printf("cabinet %d (%s):\n", section, section == 0 ? "presetup files" : "payload");
        package::TtwUnpacker unpacker(module.Path(), file, "", tail.Flags & package::pfScrambled, section);
        package::TUnpackCallbacks callbacks;
        // Prints one line per entry and leaves the string out parameter untouched.
        callbacks.onFileStart = [](const std::string& name, uint32_t size, uint32_t attributes,
                                   system::TDateTime date, std::string&) {
            std::printf("  %s\n", EntryLine(name, size, attributes, date).c_str());
            return 0;
        };
        // A failed presetup cabinet always makes the exit code 1; a failed payload cabinet counts
        // only when DataSize is nonzero, so a package with DataSize 0 prints "none" and can still
        // exit 0.
        if (!unpacker.Extract(callbacks)) {
            std::printf("  %s\n", section == 0 || tail.DataSize ? "missing or damaged" : "none");
            if (section == 0 || tail.DataSize) result = 1;
        }
    }
    return result;
}

int PackageExtract(const Arguments& words) {
    Arguments arguments = words;
    SelectMachineFrom(arguments);
    // Both password options are taken before the count check, so they are not counted among the
    // three positional arguments.
    const std::string passwordValue = TakeOption(arguments, "--password");
    const std::string password =
        cli::TakePassword(passwordValue, TakeOption(arguments, "--password-file"), ReadFileArgument);
    if (arguments.size() != 3) throw UsageError{"expected FILE SECTION DIR"};
    const std::string& file = arguments[0];
    // -1 stays when stoi throws, so text such as "x" meets the same usage error as a negative
    // number; stoi reads only a leading number, so "1x" gives 1.
    int section = -1;
    try {
        section = std::stoi(arguments[1]);
    } catch (const std::exception&) {
    }
    if (section < 0) throw UsageError{"SECTION is 0 (presetup files) or 1 (payload)"};
    const package::TPackageTail tail = ReadTail(file);
    // Extraction needs a Valid() tail, not just the marker that info needs.
    if (!tail.Valid()) {
        std::fprintf(stderr, "tarnwick: %s: invalid package size: the file is damaged or not a package\n",
                     file.c_str());
        return 1;
    }
    ToolModule module;
    package::TtwUnpacker unpacker(module.Path(), file, "", tail.Flags & package::pfScrambled, section);
    unpacker.SetPassword(password);
    // The message mentions a wrong password only when a password was given.
    const std::string failure = "cabinet " + std::to_string(section) + " is missing or damaged" +
                                (password.empty() ? "" : ", or the password is wrong");
    return ExtractOrExplain(unpacker, ExtractInto(arguments[2]), file, failure) ? 0 : 1;
}

const Registration packageInfo{
    "package info", "FILE",
    "header, flags, trailer variables and the cabinets' entries of a setup or package file", PackageInfo};
const Registration packageExtract{
    "package extract", "FILE SECTION DIR [--password P|-] [--password-file FILE]",
    "extract cabinet SECTION (0 presetup, 1 payload) of a package as the engine does", PackageExtract};

} // namespace

} // namespace tw::tool
