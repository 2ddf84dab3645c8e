// Case-insensitive lookup of folder entries. Each folder's listing is read once and then kept up to date
// from the kernel's change notifications (inotify), which report every entry created, removed or renamed
// in the folder, by this process or any other, before the call that made the change returns. So a lookup
// that finds no entry is exact, also while a folder is being filled, at the cost of one read of pending
// notifications; bulk creation in one folder stays linear.
//
// Without a notification watch (no inotify instance, or the watch limit reached) a folder falls back to
// timestamps: its listing is trusted only while the folder's time stays the same and is safely older than
// the moment the listing was read (the rule version-control index caches use), because an entry that
// another program adds within the same tick of the file system's clock as the last change leaves that time
// as it was. Such a folder that changed recently is read again at each lookup, and the machine's own
// changes drop its listing.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/AsciiCase.h"

namespace tw::platform::posix {

class NameCache {
public:
    // With `notifications` false, timestamps decide for every folder.
    explicit NameCache(bool notifications = true) : notifications_(notifications ? -2 : -1) {}
    NameCache(const NameCache&) = delete;
    NameCache& operator=(const NameCache&) = delete;
    ~NameCache();

    // The name of the entry of `folder` that equals `name` ignoring case; "" when there is none.
    std::string Find(const std::string& folder, const std::string& name);
    // Report a change the machine made to the entries of `folder`.
    void Changed(const std::string& folder);

private:
    struct Listing {
        dev_t device = 0;
        ino_t inode = 0;
        int watch = -1; // the notification watch that keeps the listing current; -1: timestamps decide
        timespec modified{};
        timespec taken{}; // when the listing was read
        bool read = false;
        // Case variants of one name may exist side by side on the host.
        std::unordered_multimap<std::string, std::string, TextHash, TextEqual> names;
    };

    Listing* Current(const std::string& folder); // read again when the listing cannot be trusted
    void Read(const std::string& folder, Listing& listing);
    bool Trusted(const Listing& listing, const struct stat& info) const;
    void ApplyNotifications();
    void Drop(const std::string& folder);
    void DropAll();

    std::mutex mutex_;
    int notifications_; // the inotify descriptor; -2 before first use, -1 when there is none
    std::unordered_map<std::string, Listing> listings_;
    std::unordered_map<int, std::string> watched_; // watch descriptor -> folder
};

// Splits a host path into its folder and its last name.
std::pair<std::string, std::string> SplitHostPath(const std::string& host);

} // namespace tw::platform::posix
