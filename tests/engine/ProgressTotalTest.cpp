// The weight of one item in the progress total: a quarter of the total shared among the items, at least 1,
// with both roundings to the nearest integer and halves to even.
#include <gtest/gtest.h>

#include "engine/InstallRun.h"

namespace tw::engine {
namespace {

TEST(ProgressTotal, ItemsShareAQuarterOfTheBytesAndWeighAtLeastOne) {
    struct Case {
        int64_t total, count, step;
    } cases[] = {
        {1, 3, 1},                     // nothing to copy: every item weighs 1
        {1001, 4, 62},                 // 250.25 -> 250, then 62.5 -> 62
        {1000, 3, 83},                 // 250 / 3
        {10, 1, 2},                    // 2.5 -> 2
        {6, 1, 2},                     // 1.5 -> 2
        {11, 2, 2},                    // 2.75 -> 3, then 1.5 -> 2
        {40000000001, 10, 1000000000}, // beyond 32 bits the quarter does not wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(ProgressStepFor(c.total, c.count), c.step);
    }
}

} // namespace
} // namespace tw::engine
