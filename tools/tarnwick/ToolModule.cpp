// Shared pieces of the package commands.
#include "ToolModule.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "package/UnpackModule.h"
#include "platform/EitherPath.h"
#include "platform/Files.h"
#include "platform/WinError.h"

namespace tw::tool {

namespace {

std::string Reason(uint32_t code) {
    switch (code) {
    case 2:
        return "no such file";
    case 3:
        return "no such folder";
    case 5:
        return "access denied";
    case 32:
        return "the file is in use";
    default:
        // Codes other than the four listed print as "error N".
        return "error " + std::to_string(code);
    }
}

// With '/' as the folder's separator, "out" and "a\b.txt" give "out/a/b.txt"; no separator is
// added after a folder that already ends in one, or to an empty folder.
std::string FolderJoin(const std::string& folder, const std::string& name) {
    const char separator = platform::EitherSeparator(folder);
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += separator;
    for (char c : name) path += (c == '\\' || c == '/') ? separator : c;
    return path;
}

} // namespace

void SelectMachineFrom(Arguments& arguments) {
    const std::string folder = TakeOption(arguments, "--machine");
    // The overwrite flag 1 replaces any machine already in the environment; without the option the
    // environment is left as it is.
    if (!folder.empty()) setenv("TARNWICK_MACHINE", folder.c_str(), 1);
}

std::string ReadEitherFile(const std::string& path) {
    auto file = platform::CreateEitherFile(path, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                           platform::OPEN_EXISTING);
    if (!file) throw std::runtime_error("cannot open " + path + ": " + Reason(platform::GetLastError()));
    const int64_t size = file->Size();
    // A negative size is treated as zero, an empty file skips Read altogether, and a short read
    // counts as a failure.
    std::string data(size > 0 ? std::size_t(size) : 0, '\0');
    uint32_t read = 0;
    if (!data.empty() && (!file->Read(data.data(), uint32_t(data.size()), read) || read != data.size()))
        throw std::runtime_error("cannot read " + path + ": " + Reason(platform::GetLastError()));
    return data;
}

ToolModule::ToolModule() {
    const auto base = std::filesystem::temp_directory_path();
    std::random_device random;
    // create_directory returns false when the name already exists, so the loop retries with a new
    // random name and gives up after about a hundred attempts.
    for (int attempt = 0; folder_.empty(); ++attempt) {
        auto candidate = base / ("tarnwick-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) folder_ = candidate.string();
        if (attempt > 100) throw std::runtime_error("cannot create a temporary folder");
    }
    // The module is written inside the private folder, which the destructor removes along with
    // everything in it.
    path_ = folder_ + "/" + std::string(package::kUnpackModuleName);
    if (!package::WriteUnpackModule(path_)) throw std::runtime_error("the toolbox carries no cabinet module");
}

ToolModule::~ToolModule() {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, error);
}

std::string EntryLine(const std::string& name, uint32_t size, uint32_t attributes, system::TDateTime date) {
    using namespace std::chrono;
    // A TDateTime counts days from 1899-12-30, with the fraction as the time of day; 1.25 is one
    // day after that base, at 06:00:00.
    const double whole = std::floor(date);
    const auto day = sys_days(year(1899) / December / 30) + days(int64_t(whole));
    const year_month_day ymd(day);
    const int seconds = int(std::lround((date - whole) * 86400.0));
    char line[80];
    std::snprintf(line, sizeof line, "%10u  %04d-%02u-%02u %02d:%02d:%02d  %c%c%c%c  ", size, int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), seconds / 3600, seconds / 60 % 60, seconds % 60,
                  attributes & platform::FILE_ATTRIBUTE_READONLY ? 'R' : '-',
                  attributes & platform::FILE_ATTRIBUTE_HIDDEN ? 'H' : '-',
                  attributes & platform::FILE_ATTRIBUTE_SYSTEM ? 'S' : '-',
                  attributes & platform::FILE_ATTRIBUTE_ARCHIVE ? 'A' : '-');
    // The fixed-width columns go first and the name last, so a name of any length stays intact.
    return line + name;
}

package::TUnpackCallbacks ExtractInto(const std::string& folder) {
    package::TUnpackCallbacks callbacks;
    callbacks.onFileStart = [folder](const std::string& name, uint32_t, uint32_t, system::TDateTime,
                                     std::string& output) {
        // The path assigned to output tells the unpacker where to write the entry, with the
        // folder's separator used throughout.
        output = FolderJoin(folder, name);
        const std::size_t split = output.find_last_of(platform::EitherSeparator(folder));
        if (split != std::string::npos) platform::CreateEitherFolders(output.substr(0, split));
        // An existing file is deleted first so the entry replaces it; machine paths go through the
        // platform's DeleteFile and host paths through std::filesystem.
        if (platform::EitherFileExists(output)) {
            if (platform::IsMachinePath(output))
                platform::DeleteFile(output);
            else
                std::filesystem::remove(output);
        }
        std::printf("%s\n", name.c_str());
        return 1;
    };
    return callbacks;
}

bool ExtractOrExplain(package::TtwUnpacker& unpacker, package::TUnpackCallbacks callbacks,
                      const std::string& file, const std::string& failure) {
    std::string missingVolume;
    // This replaces any onNextVolume the caller set: it records the requested name and declines,
    // so Extract fails and the message below can name that volume.
    callbacks.onNextVolume = [&missingVolume](const std::string& volume, std::string&) {
        missingVolume = volume;
        return false;
    };
    if (unpacker.Extract(callbacks)) return true;
    if (!missingVolume.empty())
        std::fprintf(stderr, "tarnwick: cannot open the next volume %s of %s: no such file\n",
                     missingVolume.c_str(), file.c_str());
    else
        std::fprintf(stderr, "tarnwick: %s: %s\n", file.c_str(), failure.c_str());
    return false;
}

} // namespace tw::tool
