// tarnwick ini get|set: INI files of the machine through the engine's INI class.
#include <cstdio>

#include "Command.h"
#include "FileArgument.h"
#include "platform/AsciiCase.h"
#include "platform/Files.h"
#include "system/nvIniFile.h"

namespace tw::tool {

namespace {

int Get(const Arguments& words) {
    // The arguments are copied because AttachMachineFrom removes --machine from the list it is
    // given.
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    if (arguments.size() != 3) throw UsageError{"expected FILE SECTION KEY"};
    // FILE goes through MachinePathOf, so a host file inside a drive folder can be named as well.
    system::TnvIniFile file(MachinePathOf(arguments[0]), true, true, true, true, true);
    std::vector<std::string> keys;
    // The key list is searched first, ignoring case, so a key with an empty value prints an empty
    // line and succeeds, while a missing key fails with exit code 1.
    file.ReadSection(arguments[1], keys);
    for (const auto& key : keys) {
        if (SameText(key, arguments[2])) {
            std::printf("%s\n", file.ReadString(arguments[1], arguments[2], "").c_str());
            return 0;
        }
    }
    std::fprintf(stderr, "tarnwick ini: no key '%s' in [%s] of %s\n", arguments[2].c_str(),
                 arguments[1].c_str(), arguments[0].c_str());
    return 1;
}

int Set(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    if (arguments.size() != 4) throw UsageError{"expected FILE SECTION KEY VALUE"};
    // An empty KEY is rejected before anything is written.
    if (arguments[2].empty()) throw UsageError{"KEY must not be empty"};
    const std::string path = MachinePathOf(arguments[0]);
    system::WriteIniString(path, arguments[1], arguments[2], arguments[3]);
    // The INI files are flushed before the check below opens the file a second time.
    system::FlushIniFiles();
    // The INI class does not report write failures; reading the value back does.
    system::TnvIniFile check(path, true, true, true, true, true);
    // Success needs the value read back to match exactly and the file to exist on the machine.
    if (check.ReadString(arguments[1], arguments[2], "") == arguments[3] &&
        platform::FileExists(check.FileName()))
        return 0;
    std::fprintf(stderr, "tarnwick ini: cannot write %s\n", arguments[0].c_str());
    return 1;
}

// These registrations run during static initialization, so both commands are in the table before
// main starts.
const Registration get{"ini get", "FILE SECTION KEY", "print a value of an INI file of the machine", Get};
const Registration set{"ini set", "FILE SECTION KEY VALUE", "write a value into an INI file of the machine",
                       Set};

} // namespace

} // namespace tw::tool
