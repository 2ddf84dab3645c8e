// A test that runs the toolbox against a fresh machine of its own, in a temporary folder removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolRunner.h"
#include "support/TempMachine.h"

namespace tw::test {

class MachineToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = MakeTempFolder();
        machine_ = folder_ + "/m";
        ASSERT_EQ(RunTarnwick({"machine", "init", machine_}).exitCode, 0);
    }
    void TearDown() override { RemoveTree(folder_); }

    // Runs tarnwick on this test's machine.
    ToolResult Run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--machine", machine_});
        return RunTarnwick(arguments);
    }

    std::string folder_, machine_;
};

} // namespace tw::test
