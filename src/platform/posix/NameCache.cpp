// Cached folder listings for case-insensitive name lookups.
#include "platform/posix/NameCache.h"

#include <cstdint>
#include <dirent.h>
#include <sys/stat.h>

namespace tw::platform::posix {

namespace {

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int64_t Nanoseconds(const timespec& time) {
    return int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// File times come from the kernel's coarse clock, up to one tick (10 ms at the slowest tick rate) behind
// the real time; a folder time within that distance of a listing may hide a later change.
constexpr int64_t kClockTick = 10'000'000;

bool SafelyOlder(const timespec& modified, const timespec& taken) {
    return Nanoseconds(modified) + kClockTick < Nanoseconds(taken);
}

bool ModifiedTime(const std::string& folder, timespec& time) {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) return false;
    time = info.st_mtim;
    return true;
}

} // namespace

std::pair<std::string, std::string> SplitHostPath(const std::string& host) {
    const auto slash = host.rfind('/');
    return {host.substr(0, slash), host.substr(slash + 1)};
}

NameCache::Listing* NameCache::Current(const std::string& folder) {
    timespec modified;
    if (!ModifiedTime(folder, modified)) {
        listings_.erase(folder);
        return nullptr;
    }
    Listing& listing = listings_[folder];
    if (SameTime(listing.modified, modified) && SafelyOlder(modified, listing.taken) &&
        !listing.names.empty())
        return &listing;
    listing.modified = modified;
    clock_gettime(CLOCK_REALTIME, &listing.taken);
    listing.names.clear();
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) listing.names.emplace(entry->d_name, entry->d_name);
        closedir(dir);
    }
    return &listing;
}

std::string NameCache::Find(const std::string& folder, const std::string& name) {
    std::lock_guard lock(mutex_);
    Listing* listing = Current(folder);
    if (!listing) return {};
    auto found = listing->names.find(name);
    return found == listing->names.end() ? std::string() : found->second;
}

void NameCache::Changed(const std::string& folder) {
    std::lock_guard lock(mutex_);
    listings_.erase(folder);
}

} // namespace tw::platform::posix
