// Scratch folders for the Windows tests: unique per process and per fixture, so that test programs sharing
// one Wine prefix never meet; removal clears read-only and other attributes first.
#include "platform/win32/WindowsSupport.h"

#include "platform/win32/ScratchFolder.h"

#include "platform/Files.h"
#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tw::platform::test {

namespace {

// Removes a tree depth first. Each entry's attributes are reset to normal before deletion so that
// read-only files and folders can also be removed.
void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    win32::UniqueFindHandle search(::FindFirstFileA((folder + "\\*").c_str(), &found));
    // The loop runs only when the search handle is valid, and it stops when FindNextFileA reports
    // no more entries.
    for (bool more = bool(search); more; more = ::FindNextFileA(search.Get(), &found)) {
        const std::string name = found.cFileName;
        // "." and ".." are the folder itself and its parent; recursing into them would never end
        // or would delete outside the tree.
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveTree(path);
        else
            ::DeleteFileA(path.c_str());
    }
    // The search is closed before RemoveDirectoryA, so no handle into the folder stays open while
    // it is removed.
    search.Reset();
    ::RemoveDirectoryA(folder.c_str());
}

} // namespace

ScratchFolder::ScratchFolder() {
    // The counter is shared by every ScratchFolder in the process. The loop moves past names that
    // already exist: if "tw-test-1234-1" remains from an earlier run with the same process id, the
    // next attempt is "-2". Any other failure stops the loop.
    static int made = 0;
    const std::string temp =
        win32::CallForString([](char* buffer, DWORD size) { return ::GetTempPathA(size, buffer); });
    const std::string prefix = temp + "tw-test-" + std::to_string(::GetCurrentProcessId()) + "-";
    do path_ = prefix + std::to_string(++made);
    while (!::CreateDirectoryA(path_.c_str(), nullptr) && ::GetLastError() == ERROR_ALREADY_EXISTS);
    // EXPECT rather than ASSERT, since a constructor cannot return from the test; the failure is
    // reported and the test goes on.
    EXPECT_NE(::GetFileAttributesA(path_.c_str()), INVALID_FILE_ATTRIBUTES) << "cannot make " << path_;
}

ScratchFolder::~ScratchFolder() {
    RemoveTree(path_);
}

void WriteText(const std::string& path, std::string_view text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The ASSERT ends only this helper, not the test that called it.
    ASSERT_TRUE(file.good()) << "cannot write " << path;
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A missing or unreadable file gives an empty string, since the stream yields no characters.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace tw::platform::test
