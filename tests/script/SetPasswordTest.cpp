// The built-in function SetPassword: a handler can take the setup password from a -var: value.
#include "package/Password.h"
#include "script/ScriptFixture.h"

namespace tw::test {
namespace {

using SetPassword = ScriptFixture;

TEST_F(SetPassword, AcceptsOnlyThePasswordThatPassesTheCheck) {
    EXPECT_EQ(Eval("SetPassword('anything')"), "1"); // no password: every one is valid
    database.Password.clear();
    SetVar("PswCheckHash", package::PasswordCheckHash("s3cret"));
    SetVar("GivenPassword", "wrong");
    EXPECT_EQ(Eval("SetPassword(GetVar('GivenPassword'))"), "0");
    EXPECT_EQ(database.Password, "");
    SetVar("GivenPassword", "s3cret");
    EXPECT_EQ(Eval("SetPassword(GetVar('GivenPassword'))"), "1");
    EXPECT_EQ(database.Password, "s3cret");
    EXPECT_TRUE(boxes.empty()); // nothing shown, so nothing of it reaches the message-box transcript
}

} // namespace
} // namespace tw::test
