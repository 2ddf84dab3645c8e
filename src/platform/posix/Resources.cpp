// Resources of the running program: the build links them in as registered blobs.
#include "platform/Resources.h"

#include <map>
#include <string>
#include <utility>

#include "platform/AsciiCase.h"

namespace tw::platform {

namespace {

using ResourceKey = std::pair<std::string, uint32_t>;

// Orders keys by type first, then by name using TextLess, so lookups match names the way TextLess
// compares them.
struct KeyLess {
    bool operator()(const ResourceKey& a, const ResourceKey& b) const {
        if (a.second != b.second) return a.second < b.second;
        return TextLess()(a.first, b.first);
    }
};

// A function-local static, so the map exists before any registration object at namespace scope in
// another file inserts into it.
std::map<ResourceKey, std::string_view, KeyLess>& Table() {
    static std::map<ResourceKey, std::string_view, KeyLess> table;
    return table;
}

} // namespace

ResourceRegistration::ResourceRegistration(const char* name, uint32_t type, const void* data,
                                           std::size_t size) {
    // The view points at the caller's data, which must outlive the table. A second registration
    // with the same name and type replaces the first.
    Table()[{name, type}] = std::string_view(static_cast<const char*>(data), size);
}

std::optional<std::string_view> FindResource(std::string_view name, uint32_t type) {
    // A std::string is built because the key type holds one.
    auto found = Table().find({std::string(name), type});
    if (found == Table().end()) return std::nullopt;
    return found->second;
}

} // namespace tw::platform
