// Cached folder listings for case-insensitive name lookups.
#include "platform/posix/NameCache.h"

#include <dirent.h>
#include <sys/stat.h>

namespace tw::platform::posix {

namespace {

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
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
    if (SameTime(listing.modified, modified) && !listing.names.empty()) return &listing;
    listing.modified = modified;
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

void NameCache::Touch(const std::string& folder, const std::string& name, bool added) {
    std::lock_guard lock(mutex_);
    auto listing = listings_.find(folder);
    if (listing == listings_.end()) return;
    if (!ModifiedTime(folder, listing->second.modified)) {
        listings_.erase(listing);
        return;
    }
    if (added)
        listing->second.names.insert_or_assign(name, name);
    else
        listing->second.names.erase(name);
}

void NameCache::Added(const std::string& folder, const std::string& name) {
    Touch(folder, name, true);
}

void NameCache::Removed(const std::string& folder, const std::string& name) {
    Touch(folder, name, false);
}

} // namespace tw::platform::posix
