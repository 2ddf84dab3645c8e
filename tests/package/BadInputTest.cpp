// Damaged setups: 1,000 single-bit flips and 200 truncations of a small protected setup. Every run ends
// with a message or a failed extraction (checksums, decompression) or succeeds; none crashes, hangs or
// writes outside the run's temporary folder and the extraction target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

#include "package/PackageFormat.h"
#include "package/Packages.h"
#include "package/TWUnpacker.h"
#include "platform/MessageBox.h"
#include "platform/posix/Machine.h"
#include "project/TWMainDatabase.h"
#include "project/Variables.h"
#include "support/Programs.h"
#include "support/TempMachine.h"

namespace tw::package {
namespace {

namespace fs = std::filesystem;

// Gathers every path under root, files and folders alike, whose text starts with none of the
// allowed prefixes; the match is on the path string, not on path components, so the result lists
// only what lies outside the folders a run may touch.
std::set<std::string> FilesBelow(const std::string& root, const std::vector<std::string>& allowed) {
    std::set<std::string> files;
    // The recursive iterator throws std::filesystem::filesystem_error if root cannot be opened, so
    // the machine folder must exist before the first call.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        bool inside = false;
        for (const std::string& folder : allowed) inside |= path.starts_with(folder);
        if (!inside) files.insert(path);
    }
    return files;
}

TEST(BadInput, FlippedBitsAndTruncationsEndCleanly) {
    test::TempMachine machine;
    platform::posix::AttachMachine(machine.Folder());
    // The machine folder is both attached and exported in the environment, so code that reads
    // TARNWICK_MACHINE resolves the same folder; it is unset again at the end of the test.
    setenv("TARNWICK_MACHINE", machine.Folder().c_str(), 1);
    const std::string project = test::MakeTempFolder();
    // One component with two files keeps the setup small; a.txt has 3003 bytes so that the payload
    // needs real compression.
    test::WriteProjectFolder(project + "/p",
                             {{"project.xml", "<tw2project><components><component id=\"C\"><files><file "
                                              "src=\"a.txt\"/><file src=\"b.txt\"/></files></component>"
                                              "</components></tw2project>"},
                              {"files/C/a.txt", std::string(3000, 'a') + "end"},
                              {"files/C/b.txt", "bbb"}});
    fs::create_directories(machine.HostPath("Setup"));
    fs::create_directories(machine.HostPath("Temp/run"));
    // The password "pw" given to the packager is the one passed to SetPassword for every payload
    // extraction, so only damage can make an extraction fail.
    test::BuildSetup(project + "/p", machine.HostPath("Setup/setup.exe"), {"--password", "pw"});
    // The intact bytes stay in memory; each run writes its own damaged copy over setup.exe, so
    // damage never accumulates from run to run.
    const std::string original = test::ReadHostFile(machine.HostPath("Setup/setup.exe"));
    test::WriteHostFile(machine.HostPath("Temp/run/unpack.dll"), test::ReadHostFile(test::UnpackModule()));
    // The folders a run may write to; the snapshots leave them out, so only a write elsewhere
    // changes the comparison at the end.
    const std::vector<std::string> allowed = {machine.HostPath("Temp/run"), machine.HostPath("Out"),
                                              machine.HostPath("Setup"), machine.Folder() + "/state",
                                              machine.Folder() + "/registry.db"};
    // The snapshot is taken after the build, so the built setup and the copied module count as the
    // starting state.
    const std::set<std::string> before = FilesBelow(machine.Folder(), allowed);

    // A fixed seed repeats the same 1,200 damages every time the test runs, so a failing run can
    // be reproduced.
    std::mt19937 random(20241213);
    int refused = 0, failedExtraction = 0, succeeded = 0;
    for (int run = 0; run < 1200; ++run) {
        std::string damaged = original;
        if (run < 1000) {
            // The bit index covers the whole file; for example, bit 8003 lands in byte 1000 with
            // mask 1 << 3.
            const std::size_t bit =
                std::uniform_int_distribution<std::size_t>(0, damaged.size() * 8 - 1)(random);
            damaged[bit / 8] = char(uint8_t(damaged[bit / 8]) ^ (1u << (bit % 8)));
        } else {
            // The new length lies in [0, size - 1], so at least one byte is always cut, and length
            // 0 leaves an empty file.
            damaged.resize(std::uniform_int_distribution<std::size_t>(0, damaged.size() - 1)(random));
        }
        test::WriteHostFile(machine.HostPath("Setup/setup.exe"), damaged);
        // Clearing the previous run's extraction and output means each run starts from the same
        // files.
        fs::remove_all(machine.HostPath("Temp/run/setup"));
        fs::remove_all(machine.HostPath("Out"));

        // A new host and database for each run, so no Aborted flag or package list carries over
        // from a refused run.
        TTerminalPackageHost host;
        host.ExeName = "C:\\Setup\\setup.exe";
        host.TempFolder = "C:\\Temp\\run\\";
        host.UnpackModulePath = "C:\\Temp\\run\\unpack.dll";
        project::TtwMainDatabase database;
        project::SetVariable(&database, "SilentMode", "1"); // no 100 ms pause after each preparation
        project::TtwPackage& package = database.Packages->AddNew();
        package.FullFileName = host.ExeName;
        package.Main = true;
        if (!PreparePackage(host, package)) {
            ++refused;
            continue;
        }
        // The package database is parsed only after extraction succeeded; an exception thrown by
        // the parser counts the run as a failed extraction rather than letting it escape the test.
        bool ok = ExtractPackages(host, database);
        if (ok) {
            try {
                LoadPackageDatabase(package);
            } catch (const std::exception&) {
                ok = false; // a damaged package database: the parser's message ends the run
            }
        }
        if (ok) {
            TtwUnpacker unpacker(host.UnpackModulePath, package.FullFileName, "", package.Flags & pfScrambled,
                                 kPayloadSection);
            unpacker.SetPassword("pw");
            TUnpackCallbacks callbacks;
            // Each extracted name is placed under C:\Out, and its parent folder is created on the
            // host first so that the file can be written; every file gets 1 back.
            callbacks.onFileStart = [](const std::string& name, uint32_t, uint32_t, system::TDateTime,
                                       std::string& output) {
                output = "C:\\Out\\" + name;
                fs::create_directories(
                    fs::path(platform::posix::CurrentMachine().HostPath(output)).parent_path());
                return 1;
            };
            ok = unpacker.Extract(callbacks);
        }
        // Each run that was not refused lands in exactly one of the two remaining counters.
        ok ? ++succeeded : ++failedExtraction;
    }
    // The sum shows that every one of the 1,200 runs reached an outcome instead of leaving the
    // loop some other way.
    EXPECT_EQ(refused + failedExtraction + succeeded, 1200);
    // Both positive counts show that the damage really exercised the refusal path and the
    // extraction-failure path.
    EXPECT_GT(refused, 0);
    EXPECT_GT(failedExtraction, 0);
    // Every refusal showed its message.
    EXPECT_GE(int(platform::ReadMessageBoxTranscript().size()), refused);
    // Equal path sets mean no run created or deleted anything outside the allowed folders; file
    // contents are not compared.
    EXPECT_EQ(FilesBelow(machine.Folder(), allowed), before);
    unsetenv("TARNWICK_MACHINE");
    test::RemoveTree(project);
}

} // namespace
} // namespace tw::package
