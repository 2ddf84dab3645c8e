// Named kernel mutexes: a name is taken while some handle to it is open.
#include "platform/win32/WindowsSupport.h"

#include "platform/Mutex.h"

#include <gtest/gtest.h>

#include "platform/WinError.h"
#include "platform/win32/UniqueName.h"

namespace tw::platform {
namespace {

TEST(MutexTest, AMutexExistsWhileAHandleIsOpen) {
    const std::string name = test::UniqueName("Tarnwick setup");
    EXPECT_EQ(OpenMutex(name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A stale error is planted so the next check proves CreateMutex itself sets ERROR_SUCCESS for
    // a new mutex.
    SetLastError(ERROR_ACCESS_DENIED);
    auto first = CreateMutex(name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // A second create of the same name returns a handle to the existing mutex and reports
    // ERROR_ALREADY_EXISTS.
    auto second = CreateMutex(name);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    first.reset();
    auto opened = OpenMutex(name); // the second handle keeps it
    EXPECT_NE(opened, nullptr);
    EXPECT_EQ(OpenMutex(test::UniqueName("Tarnwick other")), nullptr);
    // Once the last handles close, the name is free: opening fails and creating reports a new
    // mutex again.
    second.reset(), opened.reset();
    EXPECT_EQ(OpenMutex(name), nullptr);
    EXPECT_NE(CreateMutex(name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

// An empty name makes a new mutex on each call, and OpenMutex with an empty name fails with
// ERROR_FILE_NOT_FOUND.
TEST(MutexTest, UnnamedMutexesAreAlwaysNewAndCannotBeOpened) {
    auto first = CreateMutex(""), second = CreateMutex("");
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(OpenMutex(""), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

} // namespace
} // namespace tw::platform
