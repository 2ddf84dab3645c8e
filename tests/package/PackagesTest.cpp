// The package steps on an emulated machine with setups built by tarnwick-pack: the tail of a package file,
// PreparePackage, ExtractPackages, LoadPackageDatabase, LocatePackageFile and the payload extraction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>

#include "package/PackageFile.h"
#include "package/PackageFormat.h"
#include "package/Packages.h"
#include "package/TWUnpacker.h"
#include "platform/Digest.h"
#include "platform/MessageBox.h"
#include "platform/posix/Machine.h"
#include "project/TWMainDatabase.h"
#include "project/Variables.h"
#include "support/Programs.h"
#include "support/TempMachine.h"

namespace tw::package {
namespace {

namespace fs = std::filesystem;

// The fixed fields 7, pfScrambled, 100 and 200 are the values checked at the end of each found
// case; the trailer follows the header unchanged.
std::string Tail(uint32_t packageSize, const std::string& trailer = "") {
    return WritePackageHeader(7, packageSize, pfScrambled, 100, 200) + trailer;
}

TEST(PackageTail, FindsTheMarkerNearestTheEndAndChecksTheSize) {
    const std::string body(1000, 'x');
    // The declared package size is chosen so that it equals the length of the whole file, which
    // makes SizeMatches hold for plain.
    const std::string plain = body + Tail(uint32_t(body.size() + 34));
    const struct {
        const char* what;
        std::string file;
        bool found, sizeMatches;
        std::string trailer;
    } cases[] = {
        {"no trailer", plain, true, true, ""},
        {"a trailer", body + Tail(1034, "<variables/>"), true, true, "<variables/>"},
        // Appended bytes count as trailer, so the sizes still add up (the algorithm holds over the edge case
        // that says otherwise); the cabinet checksums catch damage elsewhere.
        {"one byte appended", plain + "!", true, true, "!"},
        {"one byte cut from the body", plain.substr(1), true, false, ""},
        {"the marker twice: the last wins", plain + Tail(uint32_t(plain.size() + 34)), true, true, ""},
        {"no marker", body, false, false, ""},
        {"the header before the file's start", "ab" + std::string(kPackageMarker), false, false, ""},
        {"the marker beyond the last 64 KiB", plain + std::string(70000, 'y'), false, false, ""},
    };
    // Each case is parsed with its own full length; fields are only checked when a marker was
    // found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TPackageTail tail = ParsePackageTail(c.file, int64_t(c.file.size()));
        EXPECT_EQ(tail.markerFound, c.found);
        EXPECT_EQ(tail.SizeMatches(), c.sizeMatches);
        if (!c.found) continue;
        EXPECT_EQ(tail.Trailer, c.trailer);
        EXPECT_EQ(tail.EngineSize, 7u);
        EXPECT_EQ(tail.Flags, pfScrambled);
        EXPECT_EQ(tail.PresetupSize, 100u);
        EXPECT_EQ(tail.DataSize, 200u);
    }
}

// Core's wildcard matches two files in sub, and Later is put in the package "extra", so the main
// setup holds three files and the extra package one.
const std::string kProject = R"(<tw2project>
	<variables><var name="AppName" value="Demo"/></variables>
	<packages><package id="extra" filename="extra"/></packages>
	<components>
		<component id="Core"><files><file src="a.txt" dst="x"/><file src="sub\*.bin" dst="y"/></files></component>
		<component id="Later" package="extra"><files><file src="later.txt" dst="z"/></files></component>
	</components>
</tw2project>)";

class PackagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::posix::AttachMachine(machine.Folder());
        setenv("TARNWICK_MACHINE", machine.Folder().c_str(), 1);
        project = test::MakeTempFolder();
        test::WriteProjectFolder(project + "/p", {{"project.xml", kProject},
                                                  {"files/Core/a.txt", std::string(70000, 'a')},
                                                  {"files/Core/sub/one.bin", "one"},
                                                  {"files/Core/sub/two.bin", std::string(5000, '2')},
                                                  {"files/Later/later.txt", "later"},
                                                  {"plugins/0/wizard.dll", "not really a library"},
                                                  {"splash.bmp", "BM"}});
        fs::create_directories(machine.HostPath("Setup"));
        fs::create_directories(machine.HostPath("Temp/run"));
        test::WriteHostFile(machine.HostPath("Temp/run/unpack.dll"),
                            test::ReadHostFile(test::UnpackModule()));
        host.ExeName = "C:\\Setup\\setup.exe";
        host.TempFolder = "C:\\Temp\\run\\";
        host.UnpackModulePath = "C:\\Temp\\run\\unpack.dll";
    }
    void TearDown() override {
        unsetenv("TARNWICK_MACHINE");
        test::RemoveTree(project);
    }

    // Writes setup.exe into Setup; the further package extra.twp is built beside it, as the digest
    // test reads it from there.
    void Build(const std::vector<std::string>& options = {}) {
        test::BuildSetup(project + "/p", machine.HostPath("Setup/setup.exe"), options);
    }

    // The package is added to the database, so ExtractPackages handles it; the returned reference
    // points into the database's package list.
    project::TtwPackage& MainPackage() {
        project::TtwPackage& package = database.Packages->AddNew();
        package.FullFileName = host.ExeName;
        package.Main = package.Needed = true;
        return package;
    }

    // The payload of a package as the installation extracts it, into C:\Out.
    bool ExtractPayload(const project::TtwPackage& package, const std::string& password = "") {
        // The scrambled flag comes from the flags PreparePackage read, so extraction follows the
        // packaging options.
        TtwUnpacker unpacker(host.UnpackModulePath, package.FullFileName, "", package.Flags & pfScrambled,
                             kPayloadSection);
        unpacker.SetPassword(password);
        TUnpackCallbacks callbacks;
        callbacks.onFileStart = [](const std::string& name, uint32_t, uint32_t, system::TDateTime,
                                   std::string& output) {
            output = "C:\\Out\\" + name;
            fs::create_directories(
                fs::path(platform::posix::CurrentMachine().HostPath(output)).parent_path());
            return 1;
        };
        return unpacker.Extract(callbacks);
    }

    // Reads the whole transcript on every call, so back() is the latest message shown.
    std::vector<platform::MessageBoxRecord> Boxes() { return platform::ReadMessageBoxTranscript(); }

    test::TempMachine machine;
    std::string project;
    TTerminalPackageHost host;
    project::TtwMainDatabase database;
};

TEST_F(PackagesTest, PreparesExtractsAndLoadsTheMainPackage) {
    Build({"--scramble", "--var", "Greeting=hello"});
    project::TtwPackage& package = MainPackage();
    ASSERT_TRUE(PreparePackage(host, package));
    // FileName is the executable's name without its extension, and TempPath is TempFolder +
    // FileName + a backslash.
    EXPECT_EQ(package.FileName, "setup");
    EXPECT_EQ(package.TempPath, "C:\\Temp\\run\\setup\\");
    EXPECT_EQ(package.Flags, int32_t(pfScrambled));
    // 75003 bytes: a.txt, one.bin and two.bin; later.txt is in the extra package and not counted.
    EXPECT_EQ(package.DataSize, 70000 + 3 + 5000);
    ASSERT_NE(package.EmbeddedVariables->FindVariable("Greeting"), nullptr);
    EXPECT_EQ(package.EmbeddedVariables->FindVariable("Greeting")->Value, "hello");
    // PreparePackage copies the engine into the temporary folder as Resume.exe.
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Temp/run/Resume.exe")), test::StandInEngine());

    ASSERT_TRUE(ExtractPackages(host, database));
    EXPECT_TRUE(package.Prepared);
    for (const char* file : {"maindb", "languages", "packagedb", "plugins/0/wizard.dll", "splash.bmp"})
        EXPECT_TRUE(fs::is_regular_file(machine.HostPath("Temp/run/setup/" + std::string(file)))) << file;
    EXPECT_FALSE(fs::exists(machine.HostPath("Temp/run/setup/data"))); // the payload stays in the package

    ASSERT_TRUE(LoadPackageDatabase(package));
    // Loading the package database leaves FullFileName and Main, the fields this run set, as they
    // were.
    EXPECT_EQ(package.FullFileName, host.ExeName); // the run's own fields survive the document
    EXPECT_TRUE(package.Main);
    ASSERT_EQ(package.Components->Count(), 1);
    EXPECT_EQ((*package.Components)[0].ID, "Core");
    // Three entries: a.txt plus the two .bin files that the wildcard matched.
    ASSERT_EQ(package.FileInfos->Count(), 3);
    EXPECT_EQ((*package.FileInfos)[0].Name, "Core\\a.txt");
    EXPECT_EQ((*package.FileInfos)[0].Size, 70000);
    // Presetup points below the package's TempPath, and that folder exists on the host after
    // loading.
    EXPECT_EQ(package.Variables->FindVariable("Presetup")->Value, "C:\\Temp\\run\\setup\\presetup");
    EXPECT_EQ(package.Variables->FindVariable("PackageFileName")->Value, host.ExeName);
    EXPECT_TRUE(fs::is_directory(machine.HostPath("Temp/run/setup/presetup")));

    // Extracted names begin with data\, which is why two.bin arrives under Out/data.
    ASSERT_TRUE(ExtractPayload(package));
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Out/data/Core/sub/two.bin")), std::string(5000, '2'));
    // An empty transcript shows that no step showed a message.
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PackagesTest, APasswordProtectedPayloadNeedsThePassword) {
    // The payload is protected with the password s3cret.
    Build({"--password", "s3cret", "--volume-size", "65536"});
    project::TtwPackage& package = MainPackage();
    ASSERT_TRUE(PreparePackage(host, package));
    ASSERT_TRUE(ExtractPackages(host, database));
    // The wrong password fails; Out is removed before the retry so the check below sees only what
    // the second extraction wrote.
    EXPECT_FALSE(ExtractPayload(package, "wrong"));
    fs::remove_all(machine.HostPath("Out"));
    ASSERT_TRUE(ExtractPayload(package, "s3cret"));
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Out/data/Core/a.txt")), std::string(70000, 'a'));
}

TEST_F(PackagesTest, FurtherPackagesAreFoundBesideTheSetupOrThroughThePrompt) {
    Build();
    project::TtwPackage& extra = database.Packages->AddNew();
    extra.FullFileName = "C:\\Elsewhere\\extra.twp";

    // Nobody answers EV_GETPACKAGE: the run is aborted with Strings.22.
    ASSERT_FALSE(PreparePackage(host, extra));
    EXPECT_TRUE(host.Aborted);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "File not found");

    // A plug-in points at the folder that holds it.
    struct PromptingHost : TTerminalPackageHost {
        int asked = 0;
        int GetPackage(const std::string& fileName, const std::string& folder,
                       std::string& newFolder) override {
            EXPECT_EQ(fileName, "extra.twp");
            EXPECT_EQ(folder, asked ? "C:\\Setup\\" : "C:\\Elsewhere\\");
            newFolder = "C:\\Setup";
            return ++asked;
        }
    } prompting;
    // Only the temporary folder and module path are copied; ExeName stays empty in this host.
    prompting.TempFolder = host.TempFolder;
    prompting.UnpackModulePath = host.UnpackModulePath;
    ASSERT_TRUE(PreparePackage(prompting, extra));
    EXPECT_EQ(prompting.asked, 1);
    // The new folder and the file name are joined with a backslash, because newFolder has none at
    // its end.
    EXPECT_EQ(extra.FullFileName, "C:\\Setup\\extra.twp");
    ASSERT_TRUE(ExtractPackages(prompting, database));
    ASSERT_TRUE(LoadPackageDatabase(extra));
    ASSERT_EQ(extra.Components->Count(), 1);
    EXPECT_EQ((*extra.Components)[0].ID, "Later");
    ASSERT_TRUE(ExtractPayload(extra));
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Out/data/Later/later.txt")), "later");
}

// A further package is checked against the digest that the main database recorded for it; a database from
// a packager that recorded none accepts the file as it is.
TEST_F(PackagesTest, AFurtherPackageMustMatchItsRecordedDigest) {
    Build();
    // The digest of the built extra package, as Sha256Hex writes it.
    const std::string digest = platform::Sha256Hex(test::ReadHostFile(machine.HostPath("Setup/extra.twp")));
    std::string upperCase = digest;
    // The capitalised copy must also be accepted, so the comparison ignores case.
    for (char& c : upperCase) c = char(std::toupper(uint8_t(c)));
    const struct {
        const char* what;
        std::string recorded;
        bool accepted;
    } cases[] = {
        {"no digest recorded", "", true},
        {"its own digest", digest, true},
        {"its own digest in capitals", upperCase, true},
        {"another file's digest", platform::Sha256Hex("another package"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh package for each case, not added to the database.
        project::TtwPackage extra;
        extra.FullFileName = "C:\\Setup\\extra.twp";
        extra.SHA256 = c.recorded;
        EXPECT_EQ(PreparePackage(host, extra), c.accepted);
        // Only rejections are checked for their message.
        if (c.accepted) continue;
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes().back().caption, "Invalid package");
        EXPECT_EQ(Boxes().back().text, "The package C:\\Setup\\extra.twp does not belong to this setup.");
    }
}

// Bytes missing in the middle or at the end, and a file with no package at all, all give the same
// refusal message.
TEST_F(PackagesTest, DamagedFilesGetThePartsMessages) {
    Build();
    const std::string setup = test::ReadHostFile(machine.HostPath("Setup/setup.exe"));
    const struct {
        const char* what;
        std::string bytes;
        const char* caption;
    } cases[] = {
        {"one byte cut from the body", setup.substr(0, 5000) + setup.substr(5001), "Invalid package"},
        {"truncated", setup.substr(0, setup.size() - 1), "Invalid package"},
        {"the engine alone", std::string(4096, 'E'), "Invalid package"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteHostFile(machine.HostPath("Setup/setup.exe"), c.bytes);
        project::TtwPackage package;
        package.FullFileName = host.ExeName;
        EXPECT_FALSE(PreparePackage(host, package));
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes().back().caption, c.caption);
        EXPECT_EQ(
            Boxes().back().text,
            "Invalid package size!\r\rPackage \"C:\\Setup\\setup.exe\" has been corrupted, installation "
            "impossible.");
    }
}

// The setup file with its header replaced; the setup was built without trailer.
std::string WithHeader(const std::string& setup, uint32_t engineSize, uint32_t packageSize,
                       uint64_t presetupSize, uint64_t dataSize) {
    // Built without a trailer, the setup ends in the header followed by the marker; headerAt is
    // where that header begins.
    const std::size_t headerAt = setup.size() - kHeaderSize - kPackageMarker.size();
    // The new header is written with flags 0.
    return setup.substr(0, headerAt) + WritePackageHeader(engineSize, packageSize, 0, presetupSize, dataSize);
}

// On Linux ru_maxrss is the process's peak resident size in kilobytes; a peak can only grow, so a
// later difference shows the largest allocation made since.
long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(PackagesTest, HeadersThatDoNotFitTheFileAreRefusedBeforeAnythingIsAllocated) {
    Build();
    const std::string setup = test::ReadHostFile(machine.HostPath("Setup/setup.exe"));
    const TPackageTail real = ParsePackageTail(setup, int64_t(setup.size()));
    ASSERT_TRUE(real.Valid());
    // The real sizes are reused so each case changes just one field.
    const uint32_t size = real.PackageSize;
    const uint64_t presetup = real.PresetupSize, data = real.DataSize;
    const struct {
        const char* what;
        std::string bytes;
        uint64_t hole; // zero bytes in front of the bytes, written as a sparse file
    } cases[] = {
        {"an engine of 4 GiB", WithHeader(setup, 0xFFFFFFFF, size, presetup, data), 0},
        {"an engine that reaches into the header", WithHeader(setup, size - 33, size, presetup, data), 0},
        {"a package size beyond the file", WithHeader(setup, real.EngineSize, size + 4096, presetup, data),
         0},
        {"a file size that matches in its low 32 bits only", setup, uint64_t(1) << 32},
        {"presetup files larger than the file could hold",
         WithHeader(setup, real.EngineSize, size, uint64_t(1) << 63, data), 0},
        {"a payload near 2^63", WithHeader(setup, real.EngineSize, size, presetup, (uint64_t(1) << 63) - 1),
         0},
        {"a payload near 2^64", WithHeader(setup, real.EngineSize, size, presetup, ~uint64_t(0)), 0},
    };
    // The peak is recorded before the loop; the check after the loop allows 256 * 1024 KB, that is
    // 256 MiB, for all cases together.
    const long peakBefore = PeakKilobytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = machine.HostPath("Setup/setup.exe");
        // Remove, write empty and resize leave a file of zeros that the filesystem can keep
        // sparse; the case's bytes are then appended after it.
        fs::remove(file);
        test::WriteHostFile(file, "");
        // For the 2^32 hole the file is 2^32 bytes plus the setup, so its size agrees with the
        // setup's size only in the low 32 bits.
        fs::resize_file(file, c.hole);
        {
            std::ofstream out(file, std::ios::binary | std::ios::app);
            out << c.bytes;
        }
        project::TtwPackage package;
        package.FullFileName = host.ExeName;
        package.Main = true;
        EXPECT_FALSE(PreparePackage(host, package));
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes().back().caption, "Invalid package");
        // Resume.exe is missing, so the header was refused before the engine was copied.
        EXPECT_FALSE(fs::exists(machine.HostPath("Temp/run/Resume.exe")));
    }
    EXPECT_LT(PeakKilobytes() - peakBefore, 256 * 1024) << "a header made the engine allocate its sizes";
}

// After a successful preparation the presetup size is raised to 2^50 bytes, which no disk can
// hold, so the space check must fail.
TEST_F(PackagesTest, TooLittleSpaceStopsBeforeExtracting) {
    Build();
    project::TtwPackage& package = MainPackage();
    ASSERT_TRUE(PreparePackage(host, package));
    package.PresetupSize = int64_t(1) << 50;
    EXPECT_FALSE(ExtractPackages(host, database));
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back().text, "Insufficient free disk space.");
    // Prepared stays false, because extraction stopped before anything was extracted.
    EXPECT_FALSE(package.Prepared);
}

} // namespace
} // namespace tw::package
