// Resources of the running program: this suite's program carries the RCDATA resource "TW_SAMPLE".
#include "platform/win32/WindowsSupport.h"

#include "platform/Resources.h"

#include <gtest/gtest.h>

namespace tw::platform {
namespace {

TEST(ResourcesTest, TheProgramsOwnResourcesAreFoundByNameAndType) {
    const auto sample = FindResource("TW_SAMPLE", RT_RCDATA);
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(*sample, std::string_view("sample\0bytes", 12));
    EXPECT_EQ(FindResource("tw_sample", RT_RCDATA), sample); // names ignore case
    EXPECT_EQ(FindResource("TW_SAMPLE", 6), std::nullopt);   // another type
    EXPECT_EQ(FindResource("TW_MISSING", RT_RCDATA), std::nullopt);
}

} // namespace
} // namespace tw::platform
