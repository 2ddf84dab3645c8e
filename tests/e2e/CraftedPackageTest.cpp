// Package files that someone other than the setup's author could have put beside an elevated setup, or that
// a crash cut short: a further package that is not the one the setup was built with, and a payload cabinet
// that lacks a file which the package lists. Each run ends with a message and exit code 255, and the machine
// stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProductLifeFixture.h"
#include "platform/MessageBox.h"
#include "support/Programs.h"
#include "support/Snapshot.h"

namespace tw::e2e {
namespace {

// The demo product with one more component, and with the further package "extra" when it is named.
std::string DemoWith(const std::string& component, const std::string& furtherPackage = "") {
    std::string project = DemoProject();
    const std::string packages = "<package filename='setup' main='1'/>";
    if (!furtherPackage.empty())
        project.insert(project.find(packages) + packages.size(),
                       "<package id='" + furtherPackage + "' filename='" + furtherPackage + "'/>");
    project.insert(project.find("</components>"), component);
    return project;
}

class CraftedPackage : public ProductLife {
protected:
    // Runs the setup and expects it to refuse with the box, leaving the machine as it was.
    void ExpectRefused(const std::string& caption, const std::string& text) {
        for (const char* file : {"Setup/setup.exe", "Setup/extra.twp"})
            if (fs::exists(machine.HostPath(file)))
                fs::permissions(machine.HostPath(file), fs::perms::owner_exec, fs::perm_options::add);
        const std::string before = Snapshot();
        const auto result = Install();
        EXPECT_EQ(result.exitCode, 255) << result.err;
        const auto boxes = platform::ReadMessageBoxTranscript();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().caption, caption);
        EXPECT_EQ(boxes.back().text, text);
        EXPECT_EQ(test::SnapshotDifference(before, Snapshot()), "");
    }
};

TEST_F(CraftedPackage, AFurtherPackageThatTheSetupWasNotBuiltWithIsRefused) {
    const std::string project =
        DemoWith("<component id='Later' package='extra'><files><file src='later.txt' dst='later.txt'/>"
                 "</files></component>",
                 "extra");
    Build(project, {{"files/Later/later.txt", "from another build"}}, "other.exe");
    const std::string otherBuild = test::ReadHostFile(machine.HostPath("Setup/extra.twp"));
    fs::remove(machine.HostPath("Setup/other.exe"));
    Build(project, {{"files/Later/later.txt", "later"}});
    const std::string own = test::ReadHostFile(machine.HostPath("Setup/extra.twp"));
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"the package of another build", otherBuild},
        // The appended bytes count as trailer, so the package's sizes still add up.
        {"its own package with bytes appended", own + "<variables/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteHostFile(machine.HostPath("Setup/extra.twp"), c.bytes);
        ExpectRefused("Invalid package", "The package C:\\Setup\\extra.twp does not belong to this setup.");
    }
    test::WriteHostFile(machine.HostPath("Setup/extra.twp"), own);
    const auto result = Install();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Program Files/Korvane/Demo/later.txt")), "later");
}

// The presetup cabinet of one build, which lists two files for a wildcard item, with the payload cabinet
// of a build that holds only the first: the file phase fails on the missing one and rolls back.
TEST_F(CraftedPackage, AWildcardFileMissingFromThePayloadFailsTheRun) {
    const std::string project = DemoWith(
        "<component id='Docs'><files><file src='guide\\*.txt' dst='guide\\*.*'/></files></component>");
    const std::string languages = "<languages><language lngid='ENU'><param name='Strings.11' "
                                  "value='The file %s cannot be written.'/></language></languages>";
    Build(project, {{"languages.xml", languages}, {"files/Docs/guide/a.txt", "a"}}, "partial.exe",
          {"--scramble"});
    const std::string partial = test::ReadHostFile(machine.HostPath("Setup/partial.exe"));
    Build(project,
          {{"languages.xml", languages}, {"files/Docs/guide/a.txt", "a"}, {"files/Docs/guide/b.txt", "b"}},
          "setup.exe", {"--scramble"});
    const std::string full = test::ReadHostFile(machine.HostPath("Setup/setup.exe"));
    fs::remove(machine.HostPath("Setup/partial.exe"));

    const test::SetupBody fullBody = test::ScrambledSetupBody(full),
                          partialBody = test::ScrambledSetupBody(partial);
    std::string spliced = full.substr(0, fullBody.payload) +
                          partial.substr(partialBody.payload, partialBody.end - partialBody.payload);
    const auto u32 = [](std::size_t value) {
        std::string bytes;
        for (int i = 0; i < 4; ++i) bytes += char(uint8_t(value >> (8 * i)));
        return bytes;
    };
    // The header: the full build's engine size, flags and presetup size, the partial build's payload size.
    const std::string header = full.substr(fullBody.end, 28), marker = full.substr(fullBody.end + 28, 6);
    const std::size_t packageSize = spliced.size() + 34;
    spliced += header.substr(0, 4) + u32(packageSize) + header.substr(8, 12) +
               partial.substr(partialBody.end + 20, 8) + marker;
    test::WriteHostFile(machine.HostPath("Setup/setup.exe"), spliced);
    ExpectRefused("Error", "The file C:\\Program Files\\Korvane\\Demo\\guide\\b.txt cannot be written.");
}

} // namespace
} // namespace tw::e2e
