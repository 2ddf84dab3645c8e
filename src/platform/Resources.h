// Resources of the running program (FindResource, LoadResource, SizeofResource on its own module): blobs
// of data linked into the program under a name and a type.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tw::platform {

constexpr uint32_t RT_RCDATA = 10;

// The bytes of the resource, or nullopt when the program carries none of that name and type.
std::optional<std::string_view> FindResource(std::string_view name, uint32_t type);

// Linked into a program, an object of this type adds a resource to it (the build generates them).
struct ResourceRegistration {
    ResourceRegistration(const char* name, uint32_t type, const void* data, std::size_t size);
};

} // namespace tw::platform
