// The folder listings behind case-insensitive lookups, kept current by change notifications or, without
// them, by folder times: every change, by the machine or by another program, is seen at the next lookup.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "platform/posix/NameCache.h"
#include "support/TempMachine.h"

namespace tw::platform::posix {
namespace {

class NameCacheTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        root_ = test::MakeTempFolder();
        folder_ = root_ + "/Dir";
        std::filesystem::create_directory(folder_);
    }
    void TearDown() override { test::RemoveTree(root_); }

    // A change within one tick of the file system's clock leaves the folder's time as it was; a time ahead
    // of the clock makes the listing untrustworthy by time however slowly the test runs.
    void KeepFolderTimeAhead() {
        struct stat info;
        ASSERT_EQ(stat(folder_.c_str(), &info), 0);
        if (!ahead_.tv_sec) ahead_ = {info.st_mtim.tv_sec + 5, info.st_mtim.tv_nsec};
        const timespec times[2] = {{0, UTIME_OMIT}, ahead_};
        ASSERT_EQ(utimensat(AT_FDCWD, folder_.c_str(), times, 0), 0);
    }
    void Touch(const std::string& name) { test::WriteHostFile(folder_ + "/" + name, ""); }

    NameCache cache_{GetParam()};
    std::string root_, folder_;
    timespec ahead_{};
};

TEST_P(NameCacheTest, SeesEveryChangeAtTheNextLookup) {
    Touch("Start.txt");
    EXPECT_EQ(cache_.Find(folder_, "START.TXT"), "Start.txt");
    for (int round = 0; round < 3; ++round) {
        const std::string own = "Own" + std::to_string(round) + ".txt";
        EXPECT_EQ(cache_.Find(folder_, own), "");
        Touch(own); // the machine's own change, reported as such
        cache_.Changed(folder_);
        KeepFolderTimeAhead();
        EXPECT_EQ(cache_.Find(folder_, "own" + std::to_string(round) + ".TXT"), own);

        const std::string other = "Other" + std::to_string(round) + ".Txt";
        Touch(other); // another program's change, right after
        KeepFolderTimeAhead();
        EXPECT_EQ(cache_.Find(folder_, "OTHER" + std::to_string(round) + ".txt"), other);
        ASSERT_EQ(std::rename((folder_ + "/" + other).c_str(), (folder_ + "/moved").c_str()), 0);
        KeepFolderTimeAhead();
        EXPECT_EQ(cache_.Find(folder_, other), "");
        EXPECT_EQ(cache_.Find(folder_, "MOVED"), "moved");
        std::filesystem::remove(folder_ + "/moved");
        KeepFolderTimeAhead();
        EXPECT_EQ(cache_.Find(folder_, "moved"), "");
    }
}

TEST_P(NameCacheTest, KeepsCaseVariantsApartAndForgetsOnlyTheRemovedOne) {
    Touch("a.txt");
    Touch("A.TXT");
    EXPECT_NE(cache_.Find(folder_, "a.Txt"), "");
    std::filesystem::remove(folder_ + "/a.txt");
    KeepFolderTimeAhead();
    EXPECT_EQ(cache_.Find(folder_, "a.Txt"), "A.TXT");
}

TEST_P(NameCacheTest, AFolderReplacedUnderTheSamePathIsReadAnew) {
    Touch("old.txt");
    EXPECT_EQ(cache_.Find(folder_, "OLD.TXT"), "old.txt");
    std::filesystem::rename(folder_, root_ + "/Away");
    std::filesystem::create_directory(folder_);
    Touch("new.txt");
    EXPECT_EQ(cache_.Find(folder_, "OLD.TXT"), "");
    EXPECT_EQ(cache_.Find(folder_, "NEW.TXT"), "new.txt");
    std::filesystem::remove_all(folder_);
    EXPECT_EQ(cache_.Find(folder_, "NEW.TXT"), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, NameCacheTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Notifications" : "FolderTimes"; });

} // namespace
} // namespace tw::platform::posix
