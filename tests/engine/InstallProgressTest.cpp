// The progress of a run: the weight of one item in the total (a quarter of the total shared among the
// items, at least 1, both roundings to the nearest integer with halves to even) and the console line.
#include <gtest/gtest.h>

#include "engine/InstallProgress.h"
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

TEST(ProgressTotal, TheConsoleLineShowsBarBytesTimeLeftAndTheFileNameEnd) {
    const int64_t mb = 1024 * 1024;
    EXPECT_EQ(TInstallProgress::Line(0, 4 * mb, 0, ""), "[........................]   0%  0.0 MB of 4.0 MB");
    EXPECT_EQ(TInstallProgress::Line(mb, 4 * mb, 10, "C:\\App\\a.dll"),
              "[######..................]  25%  1.0 MB of 4.0 MB  0:30 left  C:\\App\\a.dll");
    EXPECT_EQ(TInstallProgress::Line(4 * mb, 4 * mb, 99, std::string(50, 'x') + "\\end.dll"),
              "[########################] 100%  4.0 MB of 4.0 MB  ..." + std::string(29, 'x') + "\\end.dll");
}

} // namespace
} // namespace tw::engine
