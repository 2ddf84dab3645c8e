// tarnwick-pack: every option read back through the module, its cabinets checked by cabextract, and what
// it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "TestPaths.h"
#include "package/CabinetSignature.h"
#include "package/PackageFile.h"
#include "package/PackageFormat.h"
#include "package/TWUnpacker.h"
#include "platform/EitherPath.h"
#include "support/Programs.h"
#include "support/TempMachine.h"

namespace tw::package {
namespace {

namespace fs = std::filesystem;

const std::string kProject = R"(<tw2project>
	<components>
		<component id="Core"><files><file src="big.bin" dst="x"/><file src="*.txt" dst="y"/></files></component>
	</components>
</tw2project>)";

// Builds deterministic bytes from a fixed seed, taking bits 24 to 31 of each 32-bit state. The
// 300000-byte big.bin is therefore the same on every run, and a failing case repeats exactly.
std::string Noise(std::size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    // The state is unsigned 32-bit, so the multiply and add wrap modulo 2^32 rather than
    // overflowing. The shift keeps only the top byte of the new state.
    for (char& c : bytes) c = char((state = state * 1103515245 + 12345) >> 24);
    return bytes;
}

class PackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = test::MakeTempFolder();
        // The payload data adds up to 300000 + 100000 + 0 = 400000 bytes, which is the DataSize
        // the tail must report below. The empty a.txt sibling checks that a zero-length entry
        // survives packing.
        files_ = {{"project.xml", kProject},
                  {"files/Core/big.bin", Noise(300000)},
                  {"files/Core/a.txt", std::string(100000, 'a')},
                  {"files/Core/empty.txt", ""},
                  {"plugins/0/wizard.dll", "wizard"}};
        // The project folder lives under folder_/p, so each build's outputs can sit beside it in
        // folder_. The plug-in file comes back from the presetup cabinet as plugins\0\wizard.dll.
        test::WriteProjectFolder(folder_ + "/p", files_);
    }
    void TearDown() override { test::RemoveTree(folder_); }

    // The entries of a cabinet of the package, extracted as the engine would.
    std::map<std::string, std::string> Extract(const std::string& file, int section, bool scrambled,
                                               const std::string& password = "") {
        // Each extraction gets a fresh folder numbered by runs_, the same counter that names
        // setups. No two extractions in one test write into the same place.
        const std::string out = folder_ + "/out" + std::to_string(++runs_);
        fs::create_directories(out);
        // The section picks which cabinet inside the file is read, counted from the file's start.
        // The scrambled flag must match how the setup was packed; otherwise no cabinet is found.
        TtwUnpacker unpacker(test::UnpackModule(), file, "", scrambled, section);
        unpacker.SetPassword(password);
        TUnpackCallbacks callbacks;
        std::vector<std::string> names;
        // Each entry is written to a file named by its ordinal rather than by its name. Names
        // containing backslashes therefore need no subfolders. Returning 1 asks the module to
        // extract the entry.
        callbacks.onFileStart = [&](const std::string& name, uint32_t, uint32_t, system::TDateTime,
                                    std::string& output) {
            names.push_back(name);
            output = out + "/" + std::to_string(names.size());
            return 1;
        };
        std::map<std::string, std::string> entries;
        // A failed extraction yields an empty map. The wrong-password check relies on this, and
        // any earlier partial output is ignored.
        if (!unpacker.Extract(callbacks)) return entries;
        // Entry i was written to the file numbered i + 1, because the callback numbered outputs by
        // names.size() after pushing the name.
        for (std::size_t i = 0; i < names.size(); ++i)
            entries[names[i]] = test::ReadHostFile(out + "/" + std::to_string(i + 1));
        return entries;
    }

    std::string folder_;
    std::map<std::string, std::string> files_;
    int runs_ = 0;
};

TEST_F(PackerTest, EveryOptionReadsBackThroughTheModule) {
    // The last set combines every option at once. The volume sizes 65536 and 70001 are below the
    // 400000 bytes of payload data.
    const std::vector<std::vector<std::string>> optionSets = {
        {},
        {"--compression", "none"},
        {"--scramble"},
        {"--password", "pa55"},
        {"--volume-size", "65536"},
        {"--password", "pa55", "--volume-size", "70001", "--scramble", "--compression", "none"},
    };
    for (const auto& options : optionSets) {
        std::string described;
        // The trace text keeps a trailing space after each word; it only labels failures.
        for (const auto& word : options) described += word + " ";
        SCOPED_TRACE(described);
        const std::string setup = folder_ + "/setup" + std::to_string(++runs_) + ".exe";
        test::BuildSetup(folder_ + "/p", setup, options);
        // Both flags come from the presence of the option word alone, so the option's position in
        // the list does not matter.
        const bool scrambled = std::find(options.begin(), options.end(), "--scramble") != options.end();
        const bool protectedPayload =
            std::find(options.begin(), options.end(), "--password") != options.end();
        const auto presetup = Extract(setup, kPresetupSection, scrambled);
        // The presetup cabinet holds four entries, but only maindb and the plug-in are checked by
        // name here.
        EXPECT_EQ(presetup.size(), 4u);
        EXPECT_EQ(presetup.count("maindb"), 1u);
        // The project's plugins/0/wizard.dll comes back under a backslash-separated name, as the
        // cabinet stores it.
        EXPECT_EQ(presetup.at("plugins\\0\\wizard.dll"), "wizard");
        // The password is passed only for sets packed with one. Unprotected payloads are read with
        // the empty password.
        const auto payload = Extract(setup, kPayloadSection, scrambled, protectedPayload ? "pa55" : "");
        ASSERT_EQ(payload.size(), 3u);
        // Payload entries sit under data\<component>\, with the component's file rules flattening
        // big.bin and every .txt file into it.
        EXPECT_EQ(payload.at("data\\Core\\big.bin"), files_["files/Core/big.bin"]);
        EXPECT_EQ(payload.at("data\\Core\\a.txt"), files_["files/Core/a.txt"]);
        EXPECT_EQ(payload.at("data\\Core\\empty.txt"), "");
        if (protectedPayload) {
            // A wrong password must fail the whole extraction, which Extract reports as an empty
            // map.
            EXPECT_TRUE(Extract(setup, kPayloadSection, scrambled, "wrong").empty());
        }

        auto file = platform::CreateEitherFile(setup, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                               platform::OPEN_EXISTING);
        // The tail is checked for every option set. DataSize is 400000, whatever the compression
        // or volume size. Flags hold pfScrambled only when --scramble was given; a password alone
        // leaves them 0.
        const TPackageTail tail = ReadPackageTail(*file);
        EXPECT_TRUE(tail.SizeMatches());
        EXPECT_EQ(tail.DataSize, 400000u);
        EXPECT_EQ(tail.Flags, scrambled ? pfScrambled : 0u);
    }
}

// The cabinets carved out of an unscrambled setup pass cabextract's test, volumes included.
TEST_F(PackerTest, CabextractAcceptsTheCarvedCabinets) {
    // One single-volume build and one split into 65536-byte volumes are tested, each in its own
    // folder so cabextract finds the carved volumes beside each other.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--volume-size", "65536"}}) {
        const std::string dir = folder_ + "/carve" + std::to_string(++runs_);
        fs::create_directories(dir);
        test::BuildSetup(folder_ + "/p", dir + "/setup.exe", options);
        const std::string bytes = test::ReadHostFile(dir + "/setup.exe");
        auto file = platform::CreateEitherFile(dir + "/setup.exe", platform::GENERIC_READ,
                                               platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
        for (int section : {0, 1}) {
            // Because the engine comes first, a cabinet never starts at offset 0, so a start above
            // 0 also shows that the search found something.
            const int64_t start = FindCabinetSignature(*file, section, false);
            ASSERT_GT(start, 0);
            // In the MS-CAB header, bytes 8 to 11 hold the cabinet's total size, little-endian.
            // For example, bytes 00 00 01 00 give 65536. The top byte is widened to uint32_t
            // before shifting by 24, so the shift cannot overflow a signed int.
            const uint32_t size = uint8_t(bytes[start + 8]) | uint8_t(bytes[start + 9]) << 8 |
                                  uint8_t(bytes[start + 10]) << 16 |
                                  uint32_t(uint8_t(bytes[start + 11])) << 24;
            // Volume 1 of the payload is the one the second volume names as its predecessor.
            const std::string name = dir + (section == 0 ? "/presetup.cab" : "/setup_1.cab");
            // The carved file is exactly the cabinet's declared size, so any bytes after it in the
            // setup are left out.
            test::WriteHostFile(name, bytes.substr(std::size_t(start), size));
            // The -t option makes cabextract check every entry without writing it out.
            const auto result = test::RunProgram("/usr/bin/cabextract", {"-t", name});
            EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
            EXPECT_NE(result.out.find("All done, no errors."), std::string::npos) << result.out;
        }
    }
}

// Each case is a project or option list that the packer must refuse with exit code 1 and a message
// naming the problem. None may leave an output file behind.
TEST_F(PackerTest, RefusesWhatTheEngineCouldNotRead) {
    const std::string cabinet = test::ReadHostFile(TW_SOURCE_DIR "/../shared/fixtures/cabinets/simple.cab");
    // This engine contains a whole cabinet. A signature search from the file's start would hit it
    // before the real presetup cabinet, so the packer must refuse.
    const std::string signatureEngine = test::StandInEngine() + cabinet + "engine";
    test::WriteHostFile(folder_ + "/bad-engine", signatureEngine);
    test::WriteHostFile(folder_ + "/text-engine", "plain engine");
    // With --compression none, a cabinet among the presetup files is stored as it is, so its
    // signature lands inside the package ahead of the real cabinets.
    test::WriteProjectFolder(folder_ + "/stored",
                             {{"project.xml", "<tw2project/>"}, {"plugins/0/x.cab", cabinet}});
    // This folder has the project document but no files/ tree, so the first rule, big.bin, cannot
    // be found.
    test::WriteProjectFolder(folder_ + "/missing", {{"project.xml", kProject}});
    test::WriteProjectFolder(folder_ + "/wrongroot", {{"project.xml", "<project/>"}});
    // Wraps package definitions in a minimal tw2project document, so each case below shows only
    // its packages.
    const auto withPlugins = [](const std::string& packages) {
        return "<tw2project><packages>" + packages + "</packages></tw2project>";
    };
    test::WriteProjectFolder(folder_ + "/nolibrary",
                             {{"project.xml", withPlugins("<package main='1'><plugins><plugin id='Wizard'/>"
                                                          "</plugins></package>")}});
    test::WriteProjectFolder(
        folder_ + "/nowizard",
        {{"project.xml", withPlugins("<package main='1'><plugins><plugin id='ConsoleWizard'/>"
                                     "</plugins></package>")}});
    // Plug-in A has a.dll right in plugins/0. Plug-in B has only a text file there and a .dll one
    // folder deeper, so only B is refused.
    test::WriteProjectFolder(
        folder_ + "/notalibrary",
        {{"project.xml", withPlugins("<package main='1'><plugins><plugin id='A'/><plugin id='B'/></plugins>"
                                     "</package>")},
         {"plugins/0/a.dll", "a"},
         {"plugins/1/b.txt", "b"},
         {"plugins/1/sub/b.dll", "b"}});
    // The x.dll sits in the main package's plugins/0, which does not count for package "extra".
    // The message must point at packages/extra/plugins/0/ instead.
    test::WriteProjectFolder(
        folder_ + "/further",
        {{"project.xml", withPlugins("<package main='1'/><package filename='extra'><plugins><plugin id='X'/>"
                                     "</plugins></package>")},
         {"plugins/0/x.dll", "not this package's"}});
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {"a signature in the engine",
         {folder_ + "/p", folder_ + "/o.exe", "--engine", folder_ + "/bad-engine"},
         "would not find cabinet 0"},
        {"a stored cabinet among the presetup files",
         {folder_ + "/stored", folder_ + "/o.exe", "--compression", "none", "--engine",
          folder_ + "/bad-engine"},
         "would not find cabinet"},
        {"the marker in a trailer variable",
         {folder_ + "/p", folder_ + "/o.exe", "--var", "A=xTWPENDx"},
         "marker"},
        {"a trailer the marker search cannot see",
         {folder_ + "/p", folder_ + "/o.exe", "--var", "A=" + std::string(70000, 'v')},
         "64 KiB"},
        {"a payload file that is missing", {folder_ + "/missing", folder_ + "/o.exe"}, "big.bin"},
        {"a project document of another root", {folder_ + "/wrongroot", folder_ + "/o.exe"}, "tw2project"},
        {"no project folder", {folder_ + "/none", folder_ + "/o.exe"}, "not a folder"},
        {"a plug-in definition without files",
         {folder_ + "/nolibrary", folder_ + "/o.exe"},
         "plug-in \"Wizard\" (definition 0 of the main package) has no library, so the setup would fail with "
         "\"Cannot load \"Wizard\" plug-in.\": put its library (*.dll) in plugins/0/ of the project folder"},
        {"the console wizard's definition without --wizard console",
         {folder_ + "/nowizard", folder_ + "/o.exe"},
         "add it with --wizard console, or put its library (*.dll) in plugins/0/"},
        {"a plug-in folder without a library right in it",
         {folder_ + "/notalibrary", folder_ + "/o.exe"},
         "plug-in \"B\" (definition 1 of the main package)"},
        {"a further package's plug-in without files",
         {folder_ + "/further", folder_ + "/o.exe"},
         "(definition 0 of package \"extra\") has no library, so the setup would fail with \"Cannot load "
         "\"X\" plug-in.\": put its library (*.dll) in packages/extra/plugins/0/"},
        {"an unknown compression", {folder_ + "/p", folder_ + "/o.exe", "--compression", "lzx"}, "LZX"},
        {"a tiny volume size", {folder_ + "/p", folder_ + "/o.exe", "--volume-size", "100"}, "65536"},
        {"an engine that is no program",
         {folder_ + "/p", folder_ + "/o.exe", "--engine", folder_ + "/text-engine"},
         "the engine " + folder_ + "/text-engine is neither an ELF nor a PE program"},
    };
    // Cases that do not name an engine get this one appended below. Cases that do keep their own,
    // so the bad-engine and text-engine cases are not overridden.
    test::WriteHostFile(folder_ + "/engine", test::StandInEngine());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = c.arguments;
        if (std::find(arguments.begin(), arguments.end(), "--engine") == arguments.end())
            arguments.insert(arguments.end(), {"--engine", folder_ + "/engine"});
        const auto result = test::RunProgram(test::PackProgram(), arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Every case targets the same o.exe path, so checking it after each case shows a refused
        // build never leaves a partial file.
        EXPECT_FALSE(fs::exists(folder_ + "/o.exe")) << "a refused setup is not left behind";
    }
}

// The engine loads a definition's library from "plugins\<n>\*.dll" of its package, in any case, or from
// the debug library it names.
TEST_F(PackerTest, AcceptsPlugInDefinitionsThatTheEngineCanLoad) {
    // A's library is A.DLL, in upper case. B has no library file but names a debug library. C's
    // library lies under the extra package's own plugins/0. All three must be accepted.
    test::WriteProjectFolder(
        folder_ + "/plugins",
        {{"project.xml", "<tw2project><packages><package main='1'><plugins><plugin id='A'/>"
                         "<plugin id='B' debugdll='C:\\Debug\\b.dll'/></plugins></package>"
                         "<package filename='extra'><plugins><plugin id='C'/></plugins></package></packages>"
                         "</tw2project>"},
         {"plugins/0/A.DLL", "a"},
         {"packages/extra/plugins/0/c.dll", "c"}});
    test::BuildSetup(folder_ + "/plugins", folder_ + "/setup.exe");
    // The further package is written beside setup.exe as its filename plus ".twp".
    EXPECT_TRUE(fs::exists(folder_ + "/extra.twp"));
}

// The Windows program fixtures of one target (tests/package/CMakeLists.txt) and the objdump that reads them.
struct WindowsFixture {
    std::string triple, program, library, objdump;
};

// A triple is kept only when both its program and its objdump exist; the library is not checked.
// The x86_64 triple comes first, which the plug-in kind test relies on when both are present.
std::vector<WindowsFixture> WindowsFixtures() {
    std::vector<WindowsFixture> fixtures;
    for (const std::string triple : {"x86_64-w64-mingw32", "i686-w64-mingw32"}) {
        const std::string built = TW_BINARY_DIR "/tests/package/" + triple;
        WindowsFixture fixture{triple, built + "-program.exe", built + "-library.dll",
                               "/usr/bin/" + triple + "-objdump"};
        if (fs::exists(fixture.program) && fs::exists(fixture.objdump)) fixtures.push_back(fixture);
    }
    return fixtures;
}

// objdump -h: one line per section ("name size vma lma offset alignment flags"), optionally without the
// debug sections.
std::vector<std::string> Sections(const std::string& objdump, const std::string& image, bool withDebug) {
    const auto listing = test::RunProgram(objdump, {"-h", image});
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_EQ(listing.err, "");
    std::vector<std::string> sections;
    std::istringstream lines(listing.out);
    for (std::string line, flags; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string index, name;
        // Only section lines start with a numeric index. Header lines, blank lines and one-word
        // lines fail the parse or the digit check and are skipped.
        if (!(words >> index >> name) || index.find_first_not_of("0123456789") != std::string::npos) continue;
        // objdump -h prints a section's flags on the following line. It is read here and joined to
        // the section line, so comparisons cover the flags too.
        std::getline(lines, flags);
        if (withDebug || !name.starts_with(".debug")) sections.push_back(line + flags);
    }
    return sections;
}

TEST_F(PackerTest, PacksAWindowsEngineWithoutItsDebugInformation) {
    const auto fixtures = WindowsFixtures();
    if (fixtures.empty()) GTEST_SKIP() << "no Windows program fixtures: the MinGW-w64 compilers are missing";
    for (const WindowsFixture& windows : fixtures) {
        SCOPED_TRACE(windows.triple);
        const std::string setup = folder_ + "/" + windows.triple + ".exe";
        test::BuildSetup(folder_ + "/p", setup, {}, windows.program);
        auto file = platform::CreateEitherFile(setup, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                               platform::OPEN_EXISTING);
        // The engine part is the setup's first EngineSize bytes, as recorded in the tail.
        const std::string engine = test::ReadHostFile(setup).substr(0, ReadPackageTail(*file).EngineSize);
        const std::string stripped = folder_ + "/" + windows.triple + "-stripped.exe";
        test::WriteHostFile(stripped, engine);
        // The packed engine is smaller than the fixture because its debug information was dropped.
        EXPECT_LT(engine.size(), fs::file_size(windows.program));
        const std::vector<std::string> kept = Sections(windows.objdump, stripped, true);
        // The comparison is of whole lines, sizes and file offsets included. The sections kept
        // must match the original's non-debug sections exactly.
        EXPECT_EQ(kept, Sections(windows.objdump, windows.program, false));
        EXPECT_TRUE(
            std::none_of(kept.begin(), kept.end(), [](auto& s) { return s.find(".debug") != s.npos; }));
        const auto headers = test::RunProgram(windows.objdump, {"-p", "-t", stripped});
        EXPECT_EQ(headers.exitCode, 0);
        EXPECT_EQ(headers.err, "");
        EXPECT_NE(headers.out.find("no symbols"), std::string::npos) << "the COFF symbol table is gone";
        // A setup built on the Windows engine still yields the four presetup entries.
        EXPECT_EQ(Extract(setup, kPresetupSection, false).size(), 4u);

        // An engine without debug information goes in as it is.
        test::BuildSetup(folder_ + "/p", setup, {}, stripped);
        // Packing the already stripped engine must copy it byte for byte, so stripping is not
        // applied twice.
        EXPECT_EQ(test::ReadHostFile(setup).substr(0, engine.size()), engine);
    }
}

// The engine loads plug-ins of its own kind only: a library of another kind is refused, named.
TEST_F(PackerTest, RefusesPlugInsOfAnotherKindThanTheEngine) {
    const auto fixtures = WindowsFixtures();
    // Both triples are needed, because fixtures[0] is x86_64 and fixtures[1] is i686 only when
    // both were found.
    if (fixtures.size() < 2)
        GTEST_SKIP() << "no Windows program fixtures: the MinGW-w64 compilers are missing";
    const WindowsFixture& x64 = fixtures[0];
    const WindowsFixture& x86 = fixtures[1];
    const struct {
        const char* what;
        std::string plugin, engine, message;
    } cases[] = {
        {"a Linux plug-in for a Windows engine", test::RecorderPlugin(), x64.program,
         "is an ELF image for x86-64, but the engine " + x64.program + " is a PE image for x86-64"},
        {"a Windows plug-in for a Linux engine", x64.library, folder_ + "/engine",
         "is a PE image for x86-64, but the engine " + folder_ + "/engine is an ELF image for x86-64"},
        {"a 32-bit plug-in for a 64-bit engine", x86.library, x64.program,
         "is a PE image for i386, but the engine " + x64.program + " is a PE image for x86-64"},
    };
    // This engine file serves the case of a Windows plug-in for a Linux engine.
    test::WriteHostFile(folder_ + "/engine", test::StandInEngine());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The project is rewritten for each case with that case's plug-in as plugins/0/Wizard.dll.
        // big.bin only needs to exist.
        test::WriteProjectFolder(folder_ + "/other",
                                 {{"project.xml", kProject},
                                  {"files/Core/big.bin", "b"},
                                  {"plugins/0/Wizard.dll", test::ReadHostFile(c.plugin)}});
        const auto result = test::RunProgram(test::PackProgram(),
                                             {folder_ + "/other", folder_ + "/o.exe", "--engine", c.engine});
        EXPECT_EQ(result.exitCode, 1);
        // The message must name the plug-in by its full path in the project folder.
        EXPECT_NE(result.err.find("the plug-in " + folder_ + "/other/plugins/0/Wizard.dll " + c.message),
                  std::string::npos)
            << result.err;
        EXPECT_FALSE(fs::exists(folder_ + "/o.exe"));
    }
}

// Cabinet signatures are counted from the file's start, the engine included, plain in a package and XORed
// with the scrambling key in a scrambled one: no program that carries the module may hold either form, in
// its code, data or debug information.
void ExpectNoCabinetSignature(const std::string& program) {
    const std::array<uint8_t, 8> signature = CabinetSignature();
    const std::string plain(signature.begin(), signature.end());
    std::string scrambled;
    // Each signature byte is XORed with kScrambleKey, the same transform a scrambled package
    // applies to its cabinets.
    for (uint8_t byte : signature) scrambled += char(byte ^ kScrambleKey);
    const std::string bytes = test::ReadHostFile(program);
    // The whole file is searched, so the signature may not appear in any section, debug
    // information included.
    EXPECT_EQ(bytes.find(plain), std::string::npos) << program;
    EXPECT_EQ(bytes.find(scrambled), std::string::npos) << program << " (scrambled)";
}

TEST(BuiltPrograms, CarryNoCabinetSignature) {
    for (const std::string program :
         {TW_BINARY_DIR "/src/engine/tarnwick-setup", TW_BINARY_DIR "/src/unpack/unpack-resource.dll",
          TW_BINARY_DIR "/src/unpack/unpack.dll", TW_BINARY_DIR "/tools/tarnwick/tarnwick"}) {
        // A missing program fails the test rather than skipping it; all four are expected in this
        // build.
        ASSERT_TRUE(fs::exists(program)) << program;
        ExpectNoCabinetSignature(program);
    }
}

// The same for the Windows builds beside this one (build/windows, build/windows-i686), as far as they are
// built: the Windows engine carries the module as a resource.
TEST(BuiltPrograms, WindowsProgramsCarryNoCabinetSignature) {
    // The Windows builds are looked for in folders beside this build's binary directory.
    const fs::path builds = fs::path(TW_BINARY_DIR).parent_path();
    std::vector<std::string> checked;
    for (const char* build : {"windows", "windows-i686"})
        for (const char* program :
             {"src/engine/tarnwick-setup.exe", "src/unpack/unpack-resource.dll", "src/unpack/unpack.dll"}) {
            const fs::path path = builds / build / program;
            // Programs not built are passed over, so a partial Windows build is still checked as
            // far as it goes.
            if (!fs::exists(path)) continue;
            ExpectNoCabinetSignature(path.string());
            checked.push_back(path.string());
        }
    // The test is skipped only when nothing was checked; any checks already made still count.
    if (checked.empty()) GTEST_SKIP() << "no Windows build beside this one in " << builds.string();
}

} // namespace
} // namespace tw::package
