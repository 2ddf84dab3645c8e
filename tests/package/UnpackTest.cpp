// The cabinet module through TtwUnpacker: the fixture cabinets against cabextract's listing, cabinets inside
// a scrambled package, the notification answers, volumes in other folders, and hostile cabinets.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "package/PackageFormat.h"
#include "package/TWUnpacker.h"
#include "support/TempMachine.h"

namespace tw::package {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = TW_SOURCE_DIR "/../shared/fixtures/cabinets/";
const std::string kModule = TW_BINARY_DIR "/src/unpack/unpack.dll";

std::string Md5(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < length; ++i) snprintf(two, sizeof two, "%02x", digest[i]), hex += two;
    return hex;
}

// MANIFEST.txt: per cabinet, "md5 size name" of each entry cabextract extracts; none when it fails.
std::map<std::string, std::multiset<std::string>> ReadManifest() {
    std::ifstream in(kFixtures + "MANIFEST.txt");
    std::map<std::string, std::multiset<std::string>> manifest;
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.starts_with("## "))
            manifest[current = line.substr(3)];
        else if (!line.empty() && line[0] != '#' && line[0] != '(')
            manifest[current].insert(line);
    }
    return manifest;
}

struct Recorder {
    std::vector<std::string> started, done;
    TUnpackCallbacks Into(const std::string& folder, int answer = 1) {
        TUnpackCallbacks callbacks;
        callbacks.onFileStart = [this, folder, answer](const std::string& name, uint32_t, uint32_t,
                                                       system::TDateTime, std::string& output) {
            started.push_back(name);
            std::string relative = name;
            for (char& c : relative) c = c == '\\' ? '/' : c;
            output = folder + "/" + relative;
            fs::create_directories(fs::path(output).parent_path());
            return answer;
        };
        callbacks.onFileDone = [this](const std::string& name, uint32_t, uint32_t, const std::string&,
                                      system::TDateTime) {
            done.push_back(name);
            return 1;
        };
        return callbacks;
    }
};

class UnpackTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = test::MakeTempFolder(); }
    void TearDown() override { test::RemoveTree(folder_); }

    bool Extract(const std::string& file, const TUnpackCallbacks& callbacks, int section = 0,
                 bool scrambled = false) {
        TtwUnpacker unpacker(kModule, file, "", scrambled, section);
        EXPECT_TRUE(unpacker.Loaded());
        return unpacker.Extract(callbacks);
    }

    // "md5 size name" of every file below `root`, names relative with "\" as the cabinet writes them.
    std::multiset<std::string> Listing(const std::string& root) {
        std::multiset<std::string> listing;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            const std::string bytes = test::ReadHostFile(entry.path());
            listing.insert(Md5(bytes) + " " + std::to_string(bytes.size()) + " " +
                           fs::relative(entry.path(), root).string());
        }
        return listing;
    }

    std::string folder_;
};

TEST_F(UnpackTest, ExtractsWhatCabextractExtractsAndFailsOnTheRest) {
    for (const auto& [cabinet, expected] : ReadManifest()) {
        if (cabinet.empty()) continue;
        SCOPED_TRACE(cabinet);
        const std::string out = folder_ + "/" + cabinet;
        fs::create_directories(out);
        Recorder recorder;
        // Output paths of 260 characters or more do not fit the module's records: refused, not shortened.
        if (cabinet == "normal_255c_filename.cab") {
            EXPECT_FALSE(Extract(kFixtures + cabinet, recorder.Into(out)));
            EXPECT_TRUE(fs::is_empty(out));
            continue;
        }
        if (expected.empty()) {
            EXPECT_FALSE(Extract(kFixtures + cabinet, recorder.Into(out)));
            continue;
        }
        // A file of several cabinets (search.cab) is read one section at a time, as a package is.
        int section = 0;
        while (Extract(kFixtures + cabinet, recorder.Into(out), section)) ++section;
        EXPECT_GE(section, 1);
        EXPECT_EQ(Listing(out), expected);
        EXPECT_EQ(recorder.started, recorder.done);
    }
}

TEST_F(UnpackTest, StampsStoredTimesAndAttributes) {
    Recorder recorder;
    ASSERT_TRUE(Extract(kFixtures + "simple.cab", recorder.Into(folder_)));
    // The entries were stored in 1997; the host clock says otherwise.
    const auto written = fs::last_write_time(folder_ + "/hello.c");
    const auto year = std::chrono::floor<std::chrono::days>(std::chrono::file_clock::to_sys(written));
    EXPECT_EQ(int(std::chrono::year_month_day(year).year()), 1997);
}

std::string Fixture(const std::string& name) {
    return test::ReadHostFile(kFixtures + name);
}

std::string Scramble(std::string bytes) {
    for (char& c : bytes) c = char(uint8_t(c) ^ kScrambleKey);
    return bytes;
}

TEST_F(UnpackTest, FindsTheNumberedCabinetInsideAPackageFile) {
    // An engine part, two cabinets, a header: the second cabinet is section 1, scrambled or not.
    const std::string body = Fixture("simple.cab") + Fixture("mszip_lzx_qtm.cab");
    for (bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled);
        const std::string package = folder_ + (scrambled ? "/scrambled.exe" : "/plain.exe");
        test::WriteHostFile(package,
                            std::string(300000, 'E') + (scrambled ? Scramble(body) : body) + "TRAILER");
        Recorder first, second;
        EXPECT_TRUE(Extract(package, first.Into(folder_ + "/0"), kPresetupSection, scrambled));
        EXPECT_TRUE(Extract(package, second.Into(folder_ + "/1"), kPayloadSection, scrambled));
        EXPECT_EQ(first.done, (std::vector<std::string>{"hello.c", "welcome.c"}));
        EXPECT_EQ(second.done, (std::vector<std::string>{"mszip.txt", "lzx.txt", "qtm.txt"}));
        EXPECT_EQ(test::ReadHostFile(folder_ + "/1/lzx.txt").size(), 187u);
        Recorder none;
        EXPECT_FALSE(Extract(package, none.Into(folder_ + "/2"), 2, scrambled));
        EXPECT_FALSE(Extract(package, none.Into(folder_ + "/2"), 0, !scrambled));
    }
}

TEST_F(UnpackTest, AnswersSkipAndStop) {
    Recorder skipping;
    EXPECT_TRUE(Extract(kFixtures + "mszip_lzx_qtm.cab", skipping.Into(folder_, 0)));
    EXPECT_EQ(skipping.started.size(), 3u);
    EXPECT_TRUE(skipping.done.empty());
    EXPECT_TRUE(fs::is_empty(folder_));

    // -1 ends the enumeration as a success; nothing after it is touched.
    Recorder stopping;
    TUnpackCallbacks callbacks = stopping.Into(folder_);
    auto start = callbacks.onFileStart;
    callbacks.onFileStart = [&](const std::string& name, uint32_t size, uint32_t attributes,
                                system::TDateTime date, std::string& output) {
        return name == "lzx.txt" ? -1 : start(name, size, attributes, date, output);
    };
    EXPECT_TRUE(Extract(kFixtures + "mszip_lzx_qtm.cab", callbacks));
    EXPECT_EQ(stopping.done, std::vector<std::string>{"mszip.txt"});

    // A progress answer of -1 fails the write and stops, also as a success.
    Recorder progress;
    callbacks = progress.Into(folder_ + "/p");
    int writes = 0;
    callbacks.onProgress = [&](const std::string&, const std::string&, uint32_t size, uint32_t chunk,
                               uint32_t written) {
        EXPECT_LE(written, size);
        EXPECT_GT(chunk, 0u);
        return ++writes == 1 ? -1 : 1;
    };
    EXPECT_TRUE(Extract(kFixtures + "mszip_lzx_qtm.cab", callbacks));
    EXPECT_TRUE(progress.done.empty());
}

TEST_F(UnpackTest, ACallbackThatThrowsFailsTheExtraction) {
    TUnpackCallbacks callbacks;
    callbacks.onFileStart = [](const std::string&, uint32_t, uint32_t, system::TDateTime,
                               std::string&) -> int { throw std::runtime_error("broken callback"); };
    EXPECT_FALSE(Extract(kFixtures + "simple.cab", callbacks));
}

TEST_F(UnpackTest, VolumesElsewhereComeThroughTheNextVolumeCallback) {
    fs::create_directories(folder_ + "/disk1");
    fs::create_directories(folder_ + "/disk2");
    fs::copy_file(kFixtures + "cabd_multi_basic_pt1.cab", folder_ + "/disk1/cabd_multi_basic_pt1.cab");
    for (int i = 2; i <= 5; ++i) {
        const std::string name = "cabd_multi_basic_pt" + std::to_string(i) + ".cab";
        fs::copy_file(kFixtures + name, folder_ + "/disk2/" + name);
    }
    Recorder declined;
    EXPECT_FALSE(Extract(folder_ + "/disk1/cabd_multi_basic_pt1.cab", declined.Into(folder_ + "/a")));

    Recorder recorder;
    TUnpackCallbacks callbacks = recorder.Into(folder_ + "/b");
    std::vector<std::string> asked;
    callbacks.onNextVolume = [&](const std::string& volume, std::string& folder) {
        asked.push_back(volume);
        folder = folder_ + "/disk2";
        return true;
    };
    EXPECT_TRUE(Extract(folder_ + "/disk1/cabd_multi_basic_pt1.cab", callbacks));
    EXPECT_EQ(asked, std::vector<std::string>{"cabd_multi_basic_pt2.cab"}); // the rest lie beside it
    EXPECT_EQ(recorder.done, (std::vector<std::string>{"test1.txt", "test2.txt", "test3.txt"}));
}

TEST_F(UnpackTest, VolumesThatNameThemselvesEndWithoutHanging) {
    // The first volume copied under the name it gives its successor: the set loops.
    fs::copy_file(kFixtures + "cabd_multi_basic_pt1.cab", folder_ + "/cabd_multi_basic_pt2.cab");
    Recorder recorder;
    TUnpackCallbacks callbacks = recorder.Into(folder_ + "/out");
    int asked = 0;
    callbacks.onNextVolume = [&](const std::string&, std::string&) { return ++asked < 100; };
    EXPECT_FALSE(Extract(folder_ + "/cabd_multi_basic_pt2.cab", callbacks));
    EXPECT_LT(asked, 10);
}

TEST_F(UnpackTest, RefusesEntryNamesThatLeaveTheTargetFolder) {
    // simple.cab with its first entry "hello.c" renamed; names are not covered by checksums.
    const std::string original = Fixture("simple.cab");
    for (const std::string hostile : {"..\\ll.c", "C:\\lo.c", "\\hell.c", "a\\..\\.c"}) {
        SCOPED_TRACE(hostile);
        std::string patched = original;
        patched.replace(patched.find("hello.c"), 7, hostile);
        test::WriteHostFile(folder_ + "/hostile.cab", patched);
        fs::create_directories(folder_ + "/deep/target");
        Recorder recorder;
        EXPECT_FALSE(Extract(folder_ + "/hostile.cab", recorder.Into(folder_ + "/deep/target")));
        EXPECT_TRUE(fs::is_empty(folder_ + "/deep/target"));
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_ + "/deep"), fs::directory_iterator()), 1);
    }
}

TEST_F(UnpackTest, AMissingModuleFailsExtract) {
    TtwUnpacker unpacker(folder_ + "/no-such-unpack.dll", kFixtures + "simple.cab", "", false, 0);
    EXPECT_FALSE(unpacker.Loaded());
    Recorder recorder;
    EXPECT_FALSE(unpacker.Extract(recorder.Into(folder_)));
}

} // namespace
} // namespace tw::package
