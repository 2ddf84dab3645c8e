/*
 * Checks named mutexes on the emulated machine. CreateMutex returns a handle and sets the last
 * error to tell a new name from an existing one. OpenMutex finds only names that still have an
 * open handle, and a name lasts until its last handle is released.
 */
#include "platform/Mutex.h"

#include <gtest/gtest.h>

#include "platform/WinError.h"
#include "support/TempMachine.h"

namespace tw::platform {
namespace {

TEST(MutexTest, AMutexExistsWhileAHandleIsOpen) {
    test::TempMachine machine;
    EXPECT_EQ(OpenMutex("App setup"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    auto first = CreateMutex("App setup");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    auto second = CreateMutex("App setup");
    ASSERT_NE(second, nullptr);
    // A second create of the same name still returns a handle, with ERROR_ALREADY_EXISTS as the
    // only sign the name was not new.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    first.reset();
    auto opened = OpenMutex("App setup"); // the second handle keeps it
    EXPECT_NE(opened, nullptr);
    second.reset(), opened.reset();
    // Once every handle is reset the name is gone, so the next create is new again.
    EXPECT_EQ(OpenMutex("App setup"), nullptr);
    EXPECT_NE(CreateMutex("App setup"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

TEST(MutexTest, NamesAreCaseSensitiveAndMayHoldAnyCharacter) {
    test::TempMachine machine;
    const std::string names[] = {"Name", "Global\\Name/x:*?", "%41", std::string(300, 'n'),
                                 std::string(300, 'n') + "2"};
    std::vector<std::unique_ptr<MutexHandle>> held;
    for (const std::string& name : names) {
        held.push_back(CreateMutex(name));
        ASSERT_NE(held.back(), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << name;
    }
    for (const std::string& name : names) EXPECT_NE(OpenMutex(name), nullptr) << name;
    // A different case, a different name and a prefix of an existing name must all miss.
    for (const char* other : {"name", "A", "Global\\Name"}) EXPECT_EQ(OpenMutex(other), nullptr) << other;
    // An unnamed mutex is always new and cannot be opened.
    EXPECT_NE(CreateMutex(""), nullptr);
    EXPECT_EQ(OpenMutex(""), nullptr);
}

} // namespace
} // namespace tw::platform
