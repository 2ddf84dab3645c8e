// Directory search and short names through the Windows API, in a scratch folder of the Wine prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/FileFind.h"
#include "platform/Files.h"
#include "platform/WinError.h"
#include "platform/win32/ScratchFolder.h"

namespace tw::platform {
namespace {

using test::ReadHostFile;
using test::ScratchFolder;
using test::WriteHostFile;

// Every entry of a search by name; the order is the file system's, so the names are sorted here.
std::map<std::string, FindData> FindAll(const std::string& mask) {
    // A std::map sorts the names, so the results do not depend on the file system's order.
    std::map<std::string, FindData> entries;
    FindData data;
    auto search = FindFirstFile(mask, data);
    // FindFirstFile gives the first entry, or null; FindNext then refills data until it returns
    // false.
    for (bool found = search != nullptr; found; found = search->FindNext(data)) entries[data.fileName] = data;
    if (search) {
        // A search that ran to its end must leave ERROR_NO_MORE_FILES.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES) << mask;
    }
    return entries;
}

std::vector<std::string> Names(const std::map<std::string, FindData>& entries) {
    std::vector<std::string> names;
    for (const auto& [name, data] : entries) names.push_back(name);
    return names;
}

TEST(WindowsFileFindTest, MasksSelectTheFolderEntries) {
    ScratchFolder scratch;
    WriteHostFile(scratch / "a.txt", "abc");
    WriteHostFile(scratch / "b.TXT", "");
    WriteHostFile(scratch / "c.log", "");
    ASSERT_TRUE(CreateDirectory(scratch / "sub"));
    const struct {
        const char* mask;
        std::vector<std::string> names;
    } cases[] = {
        {"*.*", {".", "..", "a.txt", "b.TXT", "c.log", "sub"}},
        {"*.txt", {"a.txt", "b.TXT"}},
        {"?.log", {"c.log"}},
        {"SUB", {"sub"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Names(FindAll(scratch / c.mask)), c.names) << c.mask;

    // Entries found with "*" carry the size, the directory bit and a nonzero write time.
    const auto entries = FindAll(scratch / "*");
    EXPECT_EQ(entries.at("a.txt").size, 3u);
    EXPECT_FALSE(entries.at("a.txt").attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(entries.at("sub").attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_NE(entries.at("a.txt").lastWriteTime, 0u);
}

TEST(WindowsFileFindTest, NoMatchAndMissingFolderAreDistinguished) {
    ScratchFolder scratch;
    const struct {
        std::string mask;
        uint32_t error;
    } cases[] = {
        {scratch / "*.none", ERROR_FILE_NOT_FOUND},
        {scratch / "missing\\*", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        FindData data;
        EXPECT_EQ(FindFirstFile(c.mask, data), nullptr) << c.mask;
        EXPECT_EQ(GetLastError(), c.error) << c.mask;
    }
}

TEST(WindowsFileFindTest, ShortNamesNameTheSameFile) {
    ScratchFolder scratch;
    const std::string path = scratch / "A long file name.text";
    WriteHostFile(path, "long");
    const std::string shortPath = GetShortPathName(path);
    // The part after the last backslash is the short file name.
    const std::string shortName = shortPath.substr(shortPath.rfind('\\') + 1);
    // An 8.3 name is at most 12 characters and has no spaces, yet it opens the same file.
    EXPECT_LE(shortName.size(), 12u) << shortPath;
    EXPECT_EQ(shortName.find(' '), std::string::npos) << shortPath;
    EXPECT_EQ(ReadHostFile(shortPath), "long") << shortPath;
    // A missing file has no short name, so the result is empty with ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(GetShortPathName(scratch / "none.txt"), "");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

} // namespace
} // namespace tw::platform
