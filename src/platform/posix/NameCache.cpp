// Cached folder listings for case-insensitive name lookups.
#include "platform/posix/NameCache.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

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

// Changes of a folder's entries and of the folder itself. IN_MASK_CREATE refuses a second watch of a
// folder reached under another host path, which would share (and on removal end) the first one's watch.
constexpr uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_CREATE;
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

using Names = std::unordered_multimap<std::string, std::string, TextHash, TextEqual>;

void AddName(Names& names, const std::string& name) {
    auto [first, last] = names.equal_range(name);
    for (auto it = first; it != last; ++it)
        if (it->second == name) return;
    names.emplace(name, name);
}

void RemoveName(Names& names, const std::string& name) {
    auto [first, last] = names.equal_range(name);
    for (auto it = first; it != last; ++it)
        if (it->second == name) return void(names.erase(it));
}

} // namespace

std::pair<std::string, std::string> SplitHostPath(const std::string& host) {
    const auto slash = host.rfind('/');
    return {host.substr(0, slash), host.substr(slash + 1)};
}

NameCache::~NameCache() {
    if (notifications_ >= 0) close(notifications_);
}

bool NameCache::Trusted(const Listing& listing, const struct stat& info) const {
    if (!listing.read || listing.device != info.st_dev || listing.inode != info.st_ino) return false;
    return listing.watch >= 0 ||
           (SameTime(listing.modified, info.st_mtim) && SafelyOlder(info.st_mtim, listing.taken));
}

NameCache::Listing* NameCache::Current(const std::string& folder) {
    if (notifications_ == -2) notifications_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ApplyNotifications();
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        Drop(folder);
        return nullptr;
    }
    auto found = listings_.find(folder);
    if (found != listings_.end() && Trusted(found->second, info)) return &found->second;
    Drop(folder);
    Listing& listing = listings_[folder];
    Read(folder, listing);
    return &listing;
}

// The watch goes on the very folder that is read (through its descriptor), before it is read: a change
// made while the entries are read is then also reported, and applying it again changes nothing.
void NameCache::Read(const std::string& folder, Listing& listing) {
    listing.read = true;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    struct stat info;
    if (fstat(dirfd(dir), &info) == 0) {
        listing.device = info.st_dev;
        listing.inode = info.st_ino;
        listing.modified = info.st_mtim;
    }
    clock_gettime(CLOCK_REALTIME, &listing.taken);
    if (notifications_ >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(dirfd(dir));
        listing.watch = inotify_add_watch(notifications_, self.c_str(), kWatchedChanges);
        if (listing.watch >= 0) watched_[listing.watch] = folder;
    }
    while (dirent* entry = readdir(dir)) AddName(listing.names, entry->d_name);
    closedir(dir);
}

void NameCache::ApplyNotifications() {
    if (notifications_ < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = read(notifications_, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) continue;
        if (length < 0 && errno == EAGAIN) return;
        if (length <= 0) { // the notifications broke down: from now on timestamps decide
            DropAll();
            close(notifications_);
            notifications_ = -1;
            return;
        }
        for (const char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                DropAll();
                continue;
            }
            auto watch = watched_.find(event->wd);
            if (watch == watched_.end()) continue;
            const std::string folder = watch->second;
            if (event->mask & kFolderGone) {
                Drop(folder);
                continue;
            }
            Names& names = listings_[folder].names;
            const std::string name = event->name; // the name is padded with NULs
            if (event->mask & (IN_CREATE | IN_MOVED_TO)) AddName(names, name);
            if (event->mask & (IN_DELETE | IN_MOVED_FROM)) RemoveName(names, name);
        }
    }
}

void NameCache::Drop(const std::string& folder) {
    auto found = listings_.find(folder);
    if (found == listings_.end()) return;
    if (found->second.watch >= 0) {
        inotify_rm_watch(notifications_, found->second.watch);
        watched_.erase(found->second.watch);
    }
    listings_.erase(found);
}

void NameCache::DropAll() {
    for (const auto& [watch, folder] : watched_) inotify_rm_watch(notifications_, watch);
    watched_.clear();
    listings_.clear();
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
    auto found = listings_.find(folder);
    if (found != listings_.end() && found->second.watch < 0) listings_.erase(found);
}

} // namespace tw::platform::posix
