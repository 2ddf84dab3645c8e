// The cabinet module as a program carries it: written out from the resource "UNPACK", loaded from where it
// was written and driven through TtwUnpacker, as the engine does at start and for every extraction. Built
// for Linux and for Windows, where the module is a PE DLL embedded by the resource compiler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "TestPaths.h"
#include "package/PackageFormat.h"
#include "package/TWUnpacker.h"
#include "package/UnpackModule.h"

namespace tw::package {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = TW_SOURCE_DIR "/../shared/fixtures/cabinets/";

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// MANIFEST.txt: per cabinet, "size name" of each entry that cabextract extracts (its digests left out).
std::map<std::string, std::set<std::string>> ReadManifest() {
    std::ifstream in(kFixtures + "MANIFEST.txt");
    std::map<std::string, std::set<std::string>> manifest;
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.starts_with("## "))
            current = line.substr(3);
        else if (!line.empty() && line[0] != '#' && line[0] != '(')
            manifest[current].insert(line.substr(line.find(' ') + 1));
    }
    return manifest;
}

class UnpackModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tw-unpack-module-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
        module_ = (folder_ / std::string(kUnpackModuleName)).string();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Extracts every entry of the cabinet into a folder of its own: "size name" of each, or nothing when the
    // extraction failed.
    std::set<std::string> Extract(const fs::path& file, int section, bool scrambled) {
        const fs::path out = folder_ / ("out" + std::to_string(++runs_));
        fs::create_directories(out);
        TtwUnpacker unpacker(module_, file.string(), "", scrambled, section);
        EXPECT_TRUE(unpacker.Loaded());
        TUnpackCallbacks callbacks;
        std::vector<std::string> names;
        callbacks.onFileStart = [&](const std::string& name, uint32_t, uint32_t, system::TDateTime,
                                    std::string& output) {
            names.push_back(name);
            output = (out / name).string();
            return 1;
        };
        std::set<std::string> listing;
        if (!unpacker.Extract(callbacks)) return listing;
        for (const std::string& name : names)
            listing.insert(std::to_string(fs::file_size(out / name)) + " " + name);
        lastOutput_ = out;
        return listing;
    }

    fs::path folder_, lastOutput_;
    std::string module_;
    int runs_ = 0;
};

TEST_F(UnpackModuleTest, TheProgramCarriesTheModuleWithoutDebugInformation) {
    ASSERT_TRUE(WriteUnpackModule(module_));
    const std::string written = ReadBytes(module_);
    EXPECT_EQ(written, ReadBytes(TW_BINARY_DIR "/src/unpack/unpack-resource.dll"));
    EXPECT_LT(written.size(), fs::file_size(TW_BINARY_DIR "/src/unpack/unpack.dll"));
}

TEST_F(UnpackModuleTest, TheWrittenModuleExtractsCabinetsAndPackages) {
    ASSERT_TRUE(WriteUnpackModule(module_));
    // A package file: an engine part, then the two cabinets scrambled.
    std::string package = ReadBytes(kFixtures + "simple.cab") + ReadBytes(kFixtures + "mszip_lzx_qtm.cab");
    for (char& c : package) c = char(uint8_t(c) ^ kScrambleKey);
    WriteBytes(folder_ / "setup.exe", std::string(300000, 'E') + package);
    const auto manifest = ReadManifest();
    const struct {
        const char* what;
        fs::path file;
        int section;
        bool scrambled;
        const char* expected; // the cabinet of the manifest whose entries come out
    } cases[] = {
        {"a cabinet file", kFixtures + "simple.cab", 0, false, "simple.cab"},
        {"MSZIP, LZX and Quantum", kFixtures + "mszip_lzx_qtm.cab", 0, false, "mszip_lzx_qtm.cab"},
        {"five volumes in one folder", kFixtures + "cabd_multi_basic_pt1.cab", 0, false,
         "cabd_multi_basic_pt1.cab"},
        {"the payload cabinet of a scrambled package", folder_ / "setup.exe", kPayloadSection, true,
         "mszip_lzx_qtm.cab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Extract(c.file, c.section, c.scrambled), manifest.at(c.expected));
    }
    Extract(kFixtures + "simple.cab", 0, false);
    EXPECT_NE(ReadBytes(lastOutput_ / "hello.c").find("printf(\"Hello, world!\\n\");"), std::string::npos);
}

} // namespace
} // namespace tw::package
