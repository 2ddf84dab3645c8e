// Directory search and short names through the Windows API; the entries come in the file system's order.
#include "platform/win32/WindowsSupport.h"

#include "platform/FileFind.h"
#include "platform/win32/FileTimes.h"

namespace tw::platform {

namespace {

// Describe fills the interface's FindData from a Windows find record; FindFirstFile and FindNext
// both use it, so the first entry and every later one are described the same way.
void Describe(const WIN32_FIND_DATAA& found, FindData& data) {
    data.attributes = found.dwFileAttributes;
    data.creationTime = win32::FromFILETIME(found.ftCreationTime);
    data.lastAccessTime = win32::FromFILETIME(found.ftLastAccessTime);
    data.lastWriteTime = win32::FromFILETIME(found.ftLastWriteTime);
    // The size arrives as two 32-bit halves: a high part of 1 and a low part of 16 give 4294967312
    // bytes.
    data.size = (uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    data.fileName = found.cFileName;
}

class WindowsSearch final : public FindHandle {
public:
    explicit WindowsSearch(win32::UniqueFindHandle handle) : handle_(std::move(handle)) {}

    // Goes on from the last entry given out; when FindNextFileA fails (no more entries, or an
    // error), data is left as it was and the answer is false.
    bool FindNext(FindData& data) override {
        WIN32_FIND_DATAA found;
        if (!::FindNextFileA(handle_.Get(), &found)) return false;
        Describe(found, data);
        return true;
    }

private:
    win32::UniqueFindHandle handle_;
};

} // namespace

// On failure this answers nullptr and data is untouched; otherwise data already holds the first
// entry, and the returned handle gives the rest.
std::unique_ptr<FindHandle> FindFirstFile(std::string_view mask, FindData& data) {
    WIN32_FIND_DATAA found;
    win32::UniqueFindHandle handle(::FindFirstFileA(win32::CString(mask).c_str(), &found));
    if (!handle) return nullptr;
    Describe(found, data);
    return std::make_unique<WindowsSearch>(std::move(handle));
}

std::string GetShortPathName(std::string_view path) {
    const std::string longPath = win32::CString(path);
    return win32::CallForString(
        [&](char* buffer, DWORD size) { return ::GetShortPathNameA(longPath.c_str(), buffer, size); });
}

} // namespace tw::platform
