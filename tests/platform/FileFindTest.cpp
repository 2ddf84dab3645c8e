/*
 * Checks directory listing on the emulated machine. FindFirstFile and FindNext match a mask
 * against one folder without regard to case, and return names in their stored case, sorted without
 * regard to case. Entries carry size, attributes and last write time. Failures set a last error
 * that tells an empty match from a missing folder. GetShortPathName gives back the long path with
 * each part's stored case. Each test builds files under a fresh TempMachine's host folder and
 * reads them through drive C:.
 */
#include "platform/FileFind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Time.h"
#include "platform/WinError.h"
#include "support/TempMachine.h"

namespace tw::platform {
namespace {

// Collects every name a mask matches, or returns nothing if the first lookup fails.
std::vector<std::string> Names(const std::string& mask) {
    std::vector<std::string> names;
    FindData data;
    auto search = FindFirstFile(mask, data);
    if (!search) return names;
    do names.push_back(data.fileName);
    while (search->FindNext(data));
    // FindNext returning false must mean the listing ran out, not that some other failure stopped
    // it.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    return names;
}

TEST(FileFindTest, MasksSelectEntriesInNameOrder) {
    test::TempMachine machine;
    for (const char* name : {"b.txt", "A.TXT", "c.log", "noext", "sub/x.txt"})
        test::WriteHostFile(machine.HostPath(std::string("dir/") + name), "12345");
    using List = std::vector<std::string>;
    // Upper- and lower-case names sort together, A.TXT before b.txt, and the upper-case DIR in the
    // mask still finds dir.
    EXPECT_EQ(Names("C:\\DIR\\*.txt"), (List{"A.TXT", "b.txt"}));
    // *.* also matches noext, which has no dot, and lists the sub folder and the dot entries, but
    // not sub's own x.txt.
    EXPECT_EQ(Names("C:\\dir\\*.*"), (List{".", "..", "A.TXT", "b.txt", "c.log", "noext", "sub"}));
    // ? stands for exactly one character.
    EXPECT_EQ(Names("C:\\dir\\?.log"), (List{"c.log"}));
    EXPECT_EQ(Names("C:\\dir\\b.TXT"), (List{"b.txt"}));
    // An exact name finds the entry as stored, here the folder sub, whatever case is asked.
    EXPECT_EQ(Names("C:\\dir\\SUB"), (List{"sub"}));
}

TEST(FileFindTest, EntriesCarryAttributesSizeAndTime) {
    test::TempMachine machine;
    test::WriteHostFile(machine.HostPath("f.bin"), std::string(70000, 'x'));
    FindData data;
    auto search = FindFirstFile("C:\\f.bin", data);
    ASSERT_TRUE(search);
    EXPECT_EQ(data.size, 70000u);
    EXPECT_EQ(data.attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // Times count 100-nanosecond ticks, so the bound below is 600 seconds, or 600 × 10,000,000
    // ticks.
    const auto age = GetSystemTimeAsFileTime() - data.lastWriteTime;
    EXPECT_LT(age, 600ull * 10000000); // written moments ago
}

TEST(FileFindTest, NoMatchAndMissingFolderAreDistinguished) {
    test::TempMachine machine;
    FindData data;
    EXPECT_FALSE(FindFirstFile("C:\\*.nothing", data));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(FindFirstFile("C:\\missing\\*.*", data));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(FindFirstFile("C:\\nothing.txt", data));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(FindFirstFile("C:\\missing\\nothing.txt", data));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // Only the failure is checked here, not which error it sets.
    EXPECT_FALSE(FindFirstFile("C:\\..\\..\\*.*", data)); // above the drive
}

TEST(FileFindTest, DriveRootListsNoDotEntries) {
    test::TempMachine machine;
    // Unlike dir above, the drive root has no . or .. entries, so no listed name may start with a
    // dot.
    for (const auto& name : Names("C:\\*")) EXPECT_NE(name.front(), '.') << name;
}

TEST(FileFindTest, ShortNamesAreTheLongNamesWithStoredCase) {
    test::TempMachine machine;
    test::WriteHostFile(machine.HostPath("Program Files/My App/Long Name.txt"), "");
    // Each part is found without regard to case and comes back as stored; long parts with spaces
    // are kept whole, not shortened.
    EXPECT_EQ(GetShortPathName("c:\\program files\\MY APP\\long name.TXT"),
              "C:\\Program Files\\My App\\Long Name.txt");
    // A path that does not exist gives an empty string.
    EXPECT_EQ(GetShortPathName("C:\\missing.txt"), "");
}

} // namespace
} // namespace tw::platform
