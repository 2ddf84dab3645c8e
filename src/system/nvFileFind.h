// Directory search with attribute filters: FindFirstEx, FindNextEx and FindCloseEx over TSearchRecEx.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileFind.h"

namespace tw::system {

// The six classic attribute bits: as IncludeAttr, any attribute.
constexpr int32_t faAnyFile = 63;

struct TSearchRecEx {
    int32_t Time = 0; // last write time as DOS date (high word) and time (low word), local
    int32_t Size = 0; // low 32 bits
    int32_t Attr = 0;
    std::string Name;
    std::string Path; // the folder part of the mask, with trailing backslash
    std::string FullName;
    int32_t IncludeAttr = faAnyFile; // an entry must have one of these (63: any)
    int32_t ExcludeAttr = 0;         // and none of these
    std::unique_ptr<platform::FindHandle> Handle;
    platform::FindData FindData;
};

// 0 when an entry was found and `rec` describes it; otherwise the system error code (ERROR_NO_MORE_FILES,
// ERROR_FILE_NOT_FOUND, ...) with the search closed. An includeAttr of 0 means any attribute.
uint32_t FindFirstEx(std::string_view mask, int32_t includeAttr, int32_t excludeAttr, TSearchRecEx& rec);
uint32_t FindNextEx(TSearchRecEx& rec);
void FindCloseEx(TSearchRecEx& rec);

} // namespace tw::system
