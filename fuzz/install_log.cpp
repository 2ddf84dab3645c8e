// Loads any bytes as an installation log and closes it as a run that wrote it does: the closed log keeps
// every section that had lines, ends with the end record and is taken as whole, and the same log cut short
// before its end record is not.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "install/InstallLog.h"
#include "platform/AsciiCase.h"
#include "support/TempMachine.h"
#include "system/nvIniFile.h"

namespace {

tw::test::TempMachine& Machine() {
    static tw::test::TempMachine* machine = new tw::test::TempMachine();
    return *machine;
}

// The names of the sections that hold lines, in file order.
std::vector<std::string> FilledSections(const std::string& file) {
    tw::system::TnvIniFile ini(file, true, true, true, true, true);
    std::vector<std::string> names, filled;
    ini.ReadSections(names);
    for (const std::string& name : names) {
        std::vector<std::string> lines;
        ini.ReadSectionValues(name, lines);
        if (!lines.empty()) filled.push_back(name);
    }
    return filled;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tw::install;
    const std::string log = "C:\\install.log";
    tw::test::WriteHostFile(Machine().HostPath("install.log"),
                            std::string(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> before = FilledSections(log);
    std::erase_if(before, [](const std::string& name) { return tw::SameText(name, LogSection::EndOfLog); });
    InstallLog() = {log, true};
    const std::string closed = CloseInstallLog();
    std::vector<std::string> after = FilledSections(log);
    if (after.empty() || after.back() != LogSection::EndOfLog) std::abort();
    after.pop_back();
    if (after != before || !HasEndRecord(closed)) std::abort();
    if (HasEndRecord(closed.substr(0, closed.rfind("[" + std::string(LogSection::EndOfLog) + "]"))))
        std::abort();
    return 0;
}
