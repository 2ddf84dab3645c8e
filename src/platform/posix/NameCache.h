// Case-insensitive lookup of folder entries. Each folder's listing is read once and kept while the folder's
// modification time stays the same. A listing is trusted only when the folder's time is safely older than
// the moment the listing was read (the rule version-control index caches use): an entry that another program
// adds within the same tick of the file system's clock as the last change leaves that time as it was, so a
// folder changed that recently is read again at each lookup until its time has fallen behind. The machine's
// own changes drop the folder's listing for the same reason.
#pragma once

#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/AsciiCase.h"

namespace tw::platform::posix {

class NameCache {
public:
    // The name of the entry of `folder` that equals `name` ignoring case; "" when there is none.
    std::string Find(const std::string& folder, const std::string& name);
    // Report a change the machine made to the entries of `folder`.
    void Changed(const std::string& folder);

private:
    struct Listing {
        timespec modified{};
        timespec taken{}; // when the listing was read
        std::unordered_map<std::string, std::string, TextHash, TextEqual> names;
    };

    Listing* Current(const std::string& folder); // re-read when the folder changed or changed too recently

    std::mutex mutex_;
    std::unordered_map<std::string, Listing> listings_;
};

// Splits a host path into its folder and its last name.
std::pair<std::string, std::string> SplitHostPath(const std::string& host);

} // namespace tw::platform::posix
