// Loads any bytes as an INI file, reads every section and looks each of its lines up, writes a value, saves,
// and reloads: the class must neither crash nor lose the value it wrote.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/TempMachine.h"
#include "system/nvIniFile.h"

namespace {
tw::test::TempMachine& Machine() {
    static tw::test::TempMachine* machine = new tw::test::TempMachine();
    return *machine;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& machine = Machine();
    tw::test::WriteHostFile(machine.HostPath("fuzz.ini"),
                            std::string(reinterpret_cast<const char*>(data), size));
    {
        tw::system::TnvIniFile file("C:\\fuzz.ini", true, true, true, true, false);
        std::vector<std::string> sections;
        file.ReadSections(sections);
        for (const auto& section : sections) {
            std::vector<std::string> lines;
            file.ReadSectionValues(section, lines);
            // The duplicate check of the log's append-mode sections reads the same index.
            for (const auto& line : lines) {
                const std::size_t equals = line.find('=');
                file.HasLine(section, line.substr(0, equals),
                             equals == std::string::npos ? std::string() : line.substr(equals + 1));
            }
        }
        file.WriteString("Fuzz", "key", "value");
    }
    tw::system::TnvIniFile reread("C:\\fuzz.ini", true, true, true, true, true);
    if (reread.ReadString("Fuzz", "key", "") != "value") std::abort();
    return 0;
}
