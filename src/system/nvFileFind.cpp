// Directory search with attribute filters over the system search.
#include "system/nvFileFind.h"

#include "platform/Time.h"
#include "platform/WinError.h"

namespace tw::system {

namespace {

bool Accepted(const TSearchRecEx& rec) {
    const int32_t attr = static_cast<int32_t>(rec.FindData.attributes);
    const bool included = rec.IncludeAttr == faAnyFile || (attr & rec.IncludeAttr) != 0;
    return included && (attr & rec.ExcludeAttr) == 0;
}

void Describe(TSearchRecEx& rec) {
    const auto& data = rec.FindData;
    uint16_t date = 0, time = 0;
    platform::FileTimeToDosDateTime(platform::FileTimeToLocalFileTime(data.lastWriteTime), date, time);
    rec.Time = static_cast<int32_t>((uint32_t(date) << 16) | time);
    rec.Size = static_cast<int32_t>(data.size & 0xFFFFFFFF);
    rec.Attr = static_cast<int32_t>(data.attributes);
    rec.Name = data.fileName;
    rec.FullName = rec.Path + rec.Name;
}

// Reads the next entry; at the end (or on failure) the search is closed and the error returned.
uint32_t Advance(TSearchRecEx& rec) {
    if (rec.Handle->FindNext(rec.FindData)) return 0;
    const uint32_t error = platform::GetLastError();
    FindCloseEx(rec);
    return error;
}

// Moves on from the current entry (already read) to the first accepted one.
uint32_t Settle(TSearchRecEx& rec) {
    while (!Accepted(rec))
        if (const uint32_t error = Advance(rec)) return error;
    Describe(rec);
    return 0;
}

} // namespace

uint32_t FindFirstEx(std::string_view mask, int32_t includeAttr, int32_t excludeAttr, TSearchRecEx& rec) {
    FindCloseEx(rec);
    rec.IncludeAttr = includeAttr == 0 ? faAnyFile : includeAttr;
    rec.ExcludeAttr = excludeAttr;
    const auto slash = mask.find_last_of("\\:");
    rec.Path = std::string(mask.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
    rec.Handle = platform::FindFirstFile(mask, rec.FindData);
    if (!rec.Handle) return platform::GetLastError();
    return Settle(rec);
}

uint32_t FindNextEx(TSearchRecEx& rec) {
    if (!rec.Handle) return platform::ERROR_NO_MORE_FILES;
    if (const uint32_t error = Advance(rec)) return error;
    return Settle(rec);
}

void FindCloseEx(TSearchRecEx& rec) {
    rec.Handle.reset();
}

} // namespace tw::system
