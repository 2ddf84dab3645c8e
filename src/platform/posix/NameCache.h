// Case-insensitive lookup of folder entries. Each folder's listing is read once and kept while the folder's
// modification time stays the same; the machine's own changes update it in place, so creating many files in
// one folder costs one listing, not one per file. (An entry another program adds within the same tick of the
// file system's clock as the machine's own last change goes unseen until the folder changes again; it is
// still found under its exact name.)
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
    // Report the machine's own changes to the entries of `folder`.
    void Added(const std::string& folder, const std::string& name);
    void Removed(const std::string& folder, const std::string& name);

  private:
    struct Listing {
        timespec modified{};
        std::unordered_map<std::string, std::string, TextHash, TextEqual> names;
    };

    Listing* Current(const std::string& folder); // re-read when the folder changed behind the machine's back
    void Touch(const std::string& folder, const std::string& name, bool added);

    std::mutex mutex_;
    std::unordered_map<std::string, Listing> listings_;
};

// Splits a host path into its folder and its last name.
std::pair<std::string, std::string> SplitHostPath(const std::string& host);

} // namespace tw::platform::posix
