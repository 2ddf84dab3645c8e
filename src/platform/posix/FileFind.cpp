// Directory search on the emulated machine: the host folder is read once, its matching entries sorted as
// NTFS lists them (by name, ignoring case), and handed out one by one.
#include "platform/FileFind.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/Paths.h"
#include "platform/Wildcards.h"
#include "platform/WinError.h"
#include "platform/posix/HostFiles.h"
#include "platform/posix/HostTimes.h"

namespace tw::platform {

namespace {

// *.* matches every name, including names without a dot; every other mask goes to MatchesMask.
bool MatchesName(const std::string& name, std::string_view mask) {
    return mask == "*.*" || MatchesMask(name, mask);
}

bool Describe(const std::string& folder, const std::string& name, FindData& data) {
    const std::string host = folder + "/" + name;
    struct stat info;
    // st_ctim is the inode change time, reported as the creation time, and folders report size
    // zero.
    if (stat(host.c_str(), &info) != 0 && lstat(host.c_str(), &info) != 0) return false; // a dangling link
    data.attributes = posix::ReadAttributes(host);
    data.creationTime = posix::ToFileTime(info.st_ctim);
    data.lastAccessTime = posix::ToFileTime(info.st_atim);
    data.lastWriteTime = posix::ToFileTime(info.st_mtim);
    data.size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
    data.fileName = name;
    return true;
}

class HostSearch final : public FindHandle {
public:
    explicit HostSearch(std::vector<FindData> entries) : entries_(std::move(entries)) {}

    // Hands out entries in the order fixed when the search began, so changes to the folder after
    // that are not seen.
    bool FindNext(FindData& data) override {
        if (next_ >= entries_.size()) return SetLastError(ERROR_NO_MORE_FILES), false;
        data = entries_[next_++];
        return true;
    }

private:
    std::vector<FindData> entries_;
    std::size_t next_ = 0;
};

// In a root folder such as C:\, the . and .. entries are dropped. Elsewhere they are kept and
// moved to the front, and the remaining names are sorted by CompareText.
std::vector<std::string> MatchingNames(DIR* dir, std::string_view mask, bool root) {
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if ((name == "." || name == "..") && root) continue;
        if (MatchesName(name, mask)) names.push_back(name);
    }
    auto dotsLast = std::stable_partition(
        names.begin(), names.end(), [](const std::string& name) { return name == "." || name == ".."; });
    std::sort(dotsLast, names.end(),
              [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    return names;
}

// A name without wildcards names one entry at most: it is looked up by the machine's path rules instead of
// reading the whole folder, so that finding each file of a large folder in turn stays linear.
bool NamesOneEntry(std::string_view nameMask) {
    // readme.txt names one entry, while *.txt, a?c, . and .. go through the folder scan.
    return nameMask.find_first_of("*?") == std::string_view::npos && nameMask != "." && nameMask != "..";
}

// Describes the one entry through its host path, so the name carries the case stored on the host.
// An unmapped or missing path gives an empty list.
std::vector<FindData> FindOne(const std::string& fullPath) {
    const std::string host = posix::HostPathOf(fullPath);
    const auto slash = host.rfind('/');
    FindData entry;
    if (host.empty() || !Describe(host.substr(0, slash), host.substr(slash + 1), entry)) return {};
    return {std::move(entry)};
}

} // namespace

std::unique_ptr<FindHandle> FindFirstFile(std::string_view mask, FindData& data) {
    const std::string full = GetFullPathName(mask);
    if (full.empty()) return nullptr;
    const auto slash = full.rfind('\\');
    const std::string folderPath = full.substr(0, slash + 1), nameMask = full.substr(slash + 1);
    if (nameMask.empty()) return SetLastError(ERROR_FILE_NOT_FOUND), nullptr;
    const std::string folder = posix::HostPathOf(folderPath);
    if (folder.empty()) return nullptr;
    std::vector<FindData> entries;
    // A missing folder gives ERROR_PATH_NOT_FOUND, while a missing entry in an existing folder
    // ends as ERROR_FILE_NOT_FOUND below.
    if (NamesOneEntry(nameMask)) {
        struct stat info;
        if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return SetLastError(ERROR_PATH_NOT_FOUND), nullptr;
        entries = FindOne(full);
    } else {
        DIR* dir = opendir(folder.c_str());
        if (!dir) return SetLastError(ERROR_PATH_NOT_FOUND), nullptr;
        const auto names = MatchingNames(dir, nameMask, folderPath.size() == 3);
        closedir(dir);
        entries.reserve(names.size());
        for (const auto& name : names)
            if (FindData entry; Describe(folder, name, entry)) entries.push_back(std::move(entry));
    }
    if (entries.empty()) return SetLastError(ERROR_FILE_NOT_FOUND), nullptr;
    auto search = std::make_unique<HostSearch>(std::move(entries));
    // The first entry goes out through data at once, and the handle continues from the second.
    search->FindNext(data);
    SetLastError(ERROR_SUCCESS);
    return search;
}

// Returns the long path with its names spelled as the host stores them, or empty with the
// errno-derived error when the entry is missing.
std::string GetShortPathName(std::string_view path) {
    std::string full = GetFullPathName(path);
    if (full.size() > 3 && full.back() == '\\') full.pop_back();
    if (full.empty()) return {};
    const std::string host = posix::HostPathOf(full);
    struct stat info;
    if (host.empty() || stat(host.c_str(), &info) != 0) {
        if (!host.empty()) posix::FailFromErrno(errno);
        return {};
    }
    // The host path holds the names as they are stored; the Windows path is rebuilt from it.
    std::string result = full.substr(0, full.size() == 3 ? 3 : 2);
    if (full.size() == 3) return result;
    // Takes the last full.size() - 2 host characters, the part after the drive letter and colon.
    // For example, C:\Dir\f.txt has 12 characters, so the last 10 of a host path ending in
    // /dir/F.TXT give C:\dir\F.TXT.
    std::string_view rest = std::string_view(host).substr(host.size() - (full.size() - 2));
    for (char c : rest) result += c == '/' ? '\\' : c;
    return result;
}

} // namespace tw::platform
