// The toolbox's command table as a user meets it: a group of commands named alone, asked for help, or
// followed by a word that is none of its commands.
#include <gtest/gtest.h>

#include "ToolRunner.h"

namespace tw::test {
namespace {

TEST(CommandTableTest, AGroupNameListsItsCommands) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message; // on stderr; none when the list goes to stdout
        std::vector<const char*> listed;
    } cases[] = {
        {{"items", "--help"}, 0, nullptr, {"tarnwick items apply", "tarnwick items rollback"}},
        {{"machine", "--help"}, 0, nullptr, {"tarnwick machine init", "tarnwick machine snapshot"}},
        {{"log"}, 1, "tarnwick: 'log' needs one of its commands", {"tarnwick log show"}},
        {{"machine", "frobnicate"}, 1, "unknown command 'machine frobnicate'", {"tarnwick machine reboot"}},
        {{"reg", "frobnicate", "--help"}, 1, "unknown command 'reg frobnicate'", {"tarnwick reg query"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
        const ToolResult result = RunTarnwick(c.arguments, {{"TARNWICK_MACHINE", ""}});
        EXPECT_EQ(result.exitCode, c.exitCode);
        const std::string& list = c.message ? result.err : result.out;
        for (const char* command : c.listed) EXPECT_NE(list.find(command), std::string::npos) << list;
        EXPECT_EQ(list.find("tarnwick xml format"), std::string::npos) << "only the group is listed";
        if (c.message)
            EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        else
            EXPECT_EQ(result.err, "");
    }
}

} // namespace
} // namespace tw::test
