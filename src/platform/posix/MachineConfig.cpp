// machine.ini: defaults for each kind of Windows, and the strict reader and writer of the file.
#include "platform/posix/MachineConfig.h"

#include <charconv>
#include <sstream>

#include "platform/AsciiCase.h"

namespace tw::platform::posix {

namespace {

struct KindFacts {
    OsKind kind;
    const char* name;
    uint32_t major, minor, build;
    const char* servicePack;
};

constexpr KindFacts kKinds[] = {
    {OsKind::Win95, "95", 4, 0, 950, ""},
    {OsKind::Win98, "98", 4, 10, 1998, ""},
    {OsKind::WinMe, "me", 4, 90, 3000, ""},
    {OsKind::NT4, "nt4", 4, 0, 1381, "Service Pack 6"},
    {OsKind::Win2000, "2000", 5, 0, 2195, "Service Pack 4"},
    {OsKind::WinXP, "xp", 5, 1, 2600, "Service Pack 2"},
    {OsKind::Win2003, "2003", 5, 2, 3790, "Service Pack 1"},
};

const KindFacts& FactsOf(OsKind kind) {
    for (const auto& facts : kKinds)
        if (facts.kind == kind) return facts;
    return kKinds[5];
}

const char* DriveTypeName(uint32_t type) {
    switch (type) {
    case 2:
        return "removable";
    case 5:
        return "cdrom";
    default:
        return "fixed";
    }
}

std::optional<uint32_t> ParseDriveType(std::string_view text) {
    if (SameText(text, "fixed")) return 3;
    if (SameText(text, "cdrom")) return 5;
    if (SameText(text, "removable")) return 2;
    return std::nullopt;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

template <typename Number> std::optional<Number> ParseNumber(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::vector<std::string_view> SplitList(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        auto comma = text.find(',');
        parts.push_back(Trim(text.substr(0, comma)));
        if (comma == std::string_view::npos) return parts;
        text.remove_prefix(comma + 1);
    }
}

class IniReader {
public:
    explicit IniReader(MachineConfig& config) : config_(config) {}

    void Line(int number, std::string_view line) {
        number_ = number;
        line = Trim(line);
        if (line.empty() || line.front() == ';') return;
        if (line.front() == '[') {
            if (line.back() != ']') Fail("a section header lacks its closing ']'");
            section_ = std::string(line.substr(1, line.size() - 2));
            return;
        }
        auto equals = line.find('=');
        if (equals == std::string_view::npos) Fail("expected 'name=value'");
        Entry(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw MachineError("machine.ini line " + std::to_string(number_) + ": " + what);
    }

    template <typename Number> Number Number_(std::string_view text) const {
        auto value = ParseNumber<Number>(text);
        if (!value) Fail("'" + std::string(text) + "' is not a number");
        return *value;
    }

    void Entry(std::string_view key, std::string_view value) {
        if (SameText(section_, "System")) return System(key, value);
        if (SameText(section_, "User")) return User(key, value);
        if (SameText(section_, "Drives")) return Drive(key, value);
        if (SameText(section_, "Screen")) return Screen(key, value);
        if (SameText(section_, "Locales")) return Locales(key, value);
        Fail("unknown section [" + section_ + "]");
    }

    void System(std::string_view key, std::string_view value) {
        if (SameText(key, "Kind")) {
            auto kind = ParseOsKind(value);
            if (!kind) Fail("unknown Windows kind '" + std::string(value) + "'");
            config_.kind = *kind;
        } else if (SameText(key, "Version")) {
            Version(value);
        } else if (SameText(key, "ServicePack")) {
            config_.servicePack = std::string(value);
        } else if (SameText(key, "ComputerName")) {
            config_.computerName = std::string(value);
        }
    }

    void Version(std::string_view value) {
        uint32_t numbers[3] = {};
        int count = 0;
        while (count < 3) {
            auto dot = value.find('.');
            numbers[count++] = Number_<uint32_t>(value.substr(0, dot));
            if (dot == std::string_view::npos) break;
            value.remove_prefix(dot + 1);
        }
        if (count != 3) Fail("Version must be major.minor.build");
        config_.major = numbers[0], config_.minor = numbers[1], config_.build = numbers[2];
    }

    void User(std::string_view key, std::string_view value) {
        if (SameText(key, "Name"))
            config_.userName = std::string(value);
        else if (SameText(key, "Sid"))
            config_.userSid = std::string(value);
        else if (SameText(key, "Profiles"))
            config_.profiles = Number_<int>(value) != 0;
        else if (SameText(key, "Admin"))
            config_.admin = Number_<int>(value) != 0;
        else if (SameText(key, "UserLocale"))
            config_.userLocale = Number_<uint32_t>(value);
        else if (SameText(key, "SystemLocale"))
            config_.systemLocale = Number_<uint32_t>(value);
    }

    void Drive(std::string_view key, std::string_view value) {
        if (key.size() != 1 || AsciiUpper(key[0]) < 'A' || AsciiUpper(key[0]) > 'Z')
            Fail("a drive is named by one letter");
        auto parts = SplitList(value);
        if (parts.size() < 2 || parts.size() > 3 || parts[0].empty())
            Fail("a drive is 'folder,type' or 'folder,type,freeKB'");
        DriveConfig drive;
        drive.letter = AsciiUpper(key[0]);
        drive.folder = std::string(parts[0]);
        if (drive.folder.find("..") != std::string::npos || drive.folder.front() == '/')
            Fail("a drive folder must lie inside the machine folder");
        auto type = ParseDriveType(parts[1]);
        if (!type) Fail("unknown drive type '" + std::string(parts[1]) + "'");
        drive.type = *type;
        if (parts.size() == 3) drive.freeKBOverride = Number_<uint64_t>(parts[2]);
        if (config_.FindDrive(drive.letter))
            Fail("drive " + std::string(1, drive.letter) + ": appears twice");
        config_.drives.push_back(drive);
    }

    void Screen(std::string_view key, std::string_view value) {
        if (SameText(key, "Width"))
            config_.screenWidth = Number_<int>(value);
        else if (SameText(key, "Height"))
            config_.screenHeight = Number_<int>(value);
        else if (SameText(key, "Depth"))
            config_.colorDepth = Number_<int>(value);
    }

    void Locales(std::string_view key, std::string_view value) {
        if (!SameText(key, "Installed")) return;
        config_.locales.clear();
        for (auto part : SplitList(value)) config_.locales.push_back(Number_<uint32_t>(part));
    }

    MachineConfig& config_;
    std::string section_;
    int number_ = 0;
};

} // namespace

std::optional<OsKind> ParseOsKind(std::string_view text) {
    for (const auto& facts : kKinds)
        if (SameText(text, facts.name)) return facts.kind;
    return std::nullopt;
}

std::string OsKindName(OsKind kind) {
    return FactsOf(kind).name;
}

std::string MachineConfig::UserHive() const {
    if (IsNT()) return userSid;
    return profiles ? userName : ".DEFAULT";
}

const DriveConfig* MachineConfig::FindDrive(char letter) const {
    for (const auto& drive : drives)
        if (drive.letter == AsciiUpper(letter)) return &drive;
    return nullptr;
}

std::string MachineConfig::WindowsDir() const {
    return kind == OsKind::NT4 || kind == OsKind::Win2000 ? "C:\\WINNT" : "C:\\WINDOWS";
}

std::string MachineConfig::SystemDir() const {
    return WindowsDir() + (IsNT() ? "\\system32" : "\\SYSTEM");
}

std::string MachineConfig::ProfilesDir() const {
    if (!IsNT()) return WindowsDir() + "\\Profiles";
    if (kind == OsKind::NT4) return WindowsDir() + "\\Profiles";
    return "C:\\Documents and Settings";
}

std::string MachineConfig::UserProfileDir() const {
    return IsNT() ? ProfilesDir() + "\\" + userName : WindowsDir();
}

MachineConfig DefaultMachineConfig(OsKind kind) {
    const KindFacts& facts = FactsOf(kind);
    MachineConfig config;
    config.kind = kind;
    config.major = facts.major, config.minor = facts.minor, config.build = facts.build;
    config.servicePack = facts.servicePack;
    if (config.IsNT()) config.userSid = "S-1-5-21-1004336348-1177238915-682003330-1003";
    config.drives = {{'C', "drive_c", 3, std::nullopt}, {'D', "drive_d", 5, std::nullopt}};
    return config;
}

std::string FormatMachineIni(const MachineConfig& config) {
    std::ostringstream out;
    out << "[System]\nKind=" << OsKindName(config.kind) << "\nVersion=" << config.major << '.' << config.minor
        << '.' << config.build << "\nServicePack=" << config.servicePack
        << "\nComputerName=" << config.computerName << "\n\n[User]\nName=" << config.userName
        << "\nSid=" << config.userSid << "\nProfiles=" << (config.profiles ? 1 : 0)
        << "\nAdmin=" << (config.admin ? 1 : 0) << "\nUserLocale=" << config.userLocale
        << "\nSystemLocale=" << config.systemLocale << "\n\n[Drives]\n";
    for (const auto& drive : config.drives) {
        out << drive.letter << '=' << drive.folder << ',' << DriveTypeName(drive.type);
        if (drive.freeKBOverride) out << ',' << *drive.freeKBOverride;
        out << '\n';
    }
    out << "\n[Screen]\nWidth=" << config.screenWidth << "\nHeight=" << config.screenHeight
        << "\nDepth=" << config.colorDepth << "\n\n[Locales]\nInstalled=";
    for (std::size_t i = 0; i < config.locales.size(); ++i) out << (i ? "," : "") << config.locales[i];
    out << '\n';
    return out.str();
}

namespace {
MachineConfig ParseOnDefaults(const std::string& text, OsKind kind) {
    MachineConfig config = DefaultMachineConfig(kind);
    config.drives.clear();
    IniReader reader(config);
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) reader.Line(++number, line);
    if (!config.FindDrive('C')) throw MachineError("machine.ini: no drive C: in [Drives]");
    return config;
}
} // namespace

MachineConfig ParseMachineIni(const std::string& text) {
    // Values the file does not give are the defaults of the kind it names, which the first pass learns.
    MachineConfig first = ParseOnDefaults(text, OsKind::WinXP);
    return first.kind == OsKind::WinXP ? first : ParseOnDefaults(text, first.kind);
}

} // namespace tw::platform::posix
