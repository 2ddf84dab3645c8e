#include "system/nvFileVersion.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/Files.h"
#include "platform/Time.h"
#include "system/MachineHelpers.h"

namespace tw::system {
namespace {

using test::PeLayout;
using test::Put;

TEST(FileVersionTest, VersionTextComesFromTheResourceOfARealPeImage) {
    test::TempMachine machine;
    // Each half splits into two 16-bit numbers. 0x0005 and 0x0001 give 5.1, and 0x0A28 and 0x0003
    // give 2600.3.
    test::WriteHostFile(machine.HostPath("app/lib.dll"), test::BuildPeImage(0x00050001, 0x0A280003));
    std::string text;
    // The path is passed with surrounding quotes, which the call has to strip before it can find
    // the file.
    ASSERT_TRUE(GetFileVersionText("\"C:\\app\\lib.dll\"", text));
    EXPECT_EQ(text, "5.1.2600.3");
}

TEST(FileVersionTest, DamagedOrHostileImagesHaveNoVersion) {
    test::TempMachine machine;
    const std::string good = test::BuildPeImage(0x10002, 0x30004);
    // Each case damages one copy of a valid image, so a single fault is tested at a time; the
    // fault text labels a failure.
    const struct {
        const char* fault;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"not an image", [](std::string& b) { b = "just some text, not a program"; }},
        {"empty", [](std::string& b) { b.clear(); }},
        {"truncated in the headers", [](std::string& b) { b.resize(PeLayout::kPeOffset + 30); }},
        {"truncated in the resource", [](std::string& b) { b.resize(PeLayout::kFixedInfo + 10); }},
        {"PE offset past the end", [](std::string& b) { Put(b, 0x3C, 0xFFFFFFF0, 4); }},
        {"no PE signature", [](std::string& b) { b[PeLayout::kPeOffset] = 'X'; }},
        {"section raw data past the end",
         [](std::string& b) { Put(b, PeLayout::kSectionTable + 20, 0x7FFFFFF0, 4); }},
        {"resource tree loops to its root",
         [](std::string& b) { Put(b, PeLayout::kRootEntry + 4, 0x80000000, 4); }},
        {"name level points to root",
         [](std::string& b) { Put(b, PeLayout::kResources + 0x18 + 20, 0x80000000, 4); }},
        {"65535 entries",
         [](std::string& b) {
             // Claims 65535 entries in the root directory and renumbers its only entry to type 3.
             // The type-16 entry can then only be looked for past the end of the section.
             Put(b, PeLayout::kResources + 14, 0xFFFF, 2);
             Put(b, PeLayout::kRootEntry, 3, 4);
         }},
        {"data entry past the end", [](std::string& b) { Put(b, PeLayout::kDataEntry, 0xFFFFFF00, 4); }},
        {"data smaller than the fixed info", [](std::string& b) { Put(b, PeLayout::kDataEntry + 4, 60, 4); }},
        {"wrong key", [](std::string& b) { b[PeLayout::kVersionInfo + 6] = 'X'; }},
        {"wrong signature", [](std::string& b) { Put(b, PeLayout::kFixedInfo, 0xFEEF04BE, 4); }},
        {"no version type", [](std::string& b) { Put(b, PeLayout::kRootEntry, 3, 4); }},
    };
    // Every case rewrites the same bad.dll, starting from the valid image, so faults never add up.
    for (const auto& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        test::WriteHostFile(machine.HostPath("bad.dll"), bytes);
        uint32_t ms = 0, ls = 0;
        EXPECT_FALSE(GetFileVersion("C:\\bad.dll", ms, ls)) << c.fault;
    }
    uint32_t ms = 0, ls = 0;
    // A file that does not exist gives no version, as a damaged one does.
    EXPECT_FALSE(GetFileVersion("C:\\missing.dll", ms, ls));
}

TEST(FileVersionTest, VersionTextsCompareBySignedHighThenLowParts) {
    // Parts compare as numbers, so 2 is below 10. Missing or non-numeric parts count as 0, and
    // parts past the fourth are ignored.
    const struct {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"1.2.3.4", "1.2.3.4", 0}, {"1.2", "1.2.0.0", 0}, {"1.10", "1.9", 1}, {"1.2.3.5", "1.2.3.4", 1},
        {"2", "10", -1},           {"1.x.3", "1.0.3", 0}, {"", "0.0.0.0", 0}, {"1.2.3.4.9", "1.2.3.4", 0},
        {"40000.0", "1.0", -1}, // high part wraps negative
    };
    for (const auto& c : cases) {
        // Each pair is also checked reversed, so the result must flip sign and equal texts must
        // give 0 both ways.
        EXPECT_EQ(CompareVersionTexts(c.a, c.b), c.result) << c.a << " vs " << c.b;
        EXPECT_EQ(CompareVersionTexts(c.b, c.a), -c.result) << c.b << " vs " << c.a;
    }
}

TEST(FileVersionTest, InstalledFilesCompareByVersionElseByDate) {
    test::TempMachine machine;
    // ms 0x00020000 gives 2.0 and ls 0x00000005 gives 0.5.
    test::WriteHostFile(machine.HostPath("v.dll"), test::BuildPeImage(0x00020000, 0x00000005)); // 2.0.0.5
    test::WriteHostFile(machine.HostPath("plain.txt"), "no version");
    const TDateTime fileDate = GetFileDate("C:\\plain.txt");
    // Must be a real date, or the date cases below would compare against zero.
    ASSERT_GT(fileDate, 0);
    const struct {
        const char* text;
        const char* path;
        TDateTime source;
        bool newer, same;
    } cases[] = {
        {"2.0.0.4", "C:\\v.dll", 0, true, false},
        {"2.0.0.5", "C:\\v.dll", 0, false, true},
        {"2.1", "C:\\v.dll", 0, false, false},
        // Without a version text or a version resource the dates decide.
        {"", "C:\\v.dll", 1e9, false, false},
        {"1.0", "C:\\plain.txt", fileDate - 1, true, false},
        {"1.0", "C:\\plain.txt", fileDate, false, true},
        {"", "C:\\missing.dll", 0, false, false},
    };
    for (const auto& c : cases) {
        // The empty text with source date 1e9 is later than v.dll's date, so the installed file is
        // neither newer nor the same.
        EXPECT_EQ(IsInstalledFileNewer(c.text, c.path, c.source), c.newer) << c.text << " " << c.path;
        EXPECT_EQ(IsInstalledFileSame(c.text, c.path, c.source), c.same) << c.text << " " << c.path;
    }
}

} // namespace
} // namespace tw::system
