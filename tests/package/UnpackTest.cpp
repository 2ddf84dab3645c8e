// The cabinet module through TtwUnpacker: the fixture cabinets against cabextract's listing, cabinets inside
// a scrambled package, the notification answers, volumes in other folders, and hostile cabinets; then
// what decompressing ahead of the copy loop could break: skips and stops in the middle of a folder, a
// damaged block, an entry larger than everything held in flight.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "TestPaths.h"
#include "package/PackageFormat.h"
#include "package/TWUnpacker.h"
#include "support/Digest.h"
#include "support/Programs.h"
#include "support/TempMachine.h"

namespace tw::package {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = TW_SOURCE_DIR "/../shared/fixtures/cabinets/";
const std::string kModule = TW_BINARY_DIR "/src/unpack/unpack.dll";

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
    // The same, but the entry named `skipped` is declined.
    TUnpackCallbacks IntoSkipping(const std::string& folder, const std::string& skipped) {
        TUnpackCallbacks callbacks = Into(folder);
        callbacks.onFileStart = [start = callbacks.onFileStart,
                                 skipped](const std::string& name, uint32_t size, uint32_t attributes,
                                          system::TDateTime date, std::string& output) {
            const int answer = start(name, size, attributes, date, output);
            return name == skipped ? 0 : answer;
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
            const std::string bytes = test::ReadHostFile(entry.path().string());
            listing.insert(test::Md5(bytes) + " " + std::to_string(bytes.size()) + " " +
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

// An entry extracted over a longer file that was there is the entry's bytes alone.
TEST_F(UnpackTest, AnExistingFileKeepsNothingOfItsOwn) {
    Recorder fresh, over;
    ASSERT_TRUE(Extract(kFixtures + "simple.cab", fresh.Into(folder_ + "/fresh")));
    fs::create_directories(folder_ + "/over");
    for (const char* name : {"hello.c", "welcome.c"})
        test::WriteHostFile(folder_ + "/over/" + name, std::string(4096, 'x'));
    ASSERT_TRUE(Extract(kFixtures + "simple.cab", over.Into(folder_ + "/over")));
    for (const char* name : {"hello.c", "welcome.c"})
        EXPECT_EQ(test::ReadHostFile(folder_ + "/over/" + name),
                  test::ReadHostFile(folder_ + "/fresh/" + name))
            << name;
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

// Bytes that differ from entry to entry and from block to block.
std::string Pattern(std::size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        if (i % 4096 == 0) state = state * 1103515245u + 12345u;
        bytes[i] = char(uint8_t(i % 251) ^ uint8_t(state >> 16));
    }
    return bytes;
}

// Random bytes: every 32 KiB block of the cabinet holds its own entry's data only when the sizes are
// multiples of 32 KiB.
std::string Noise(std::size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint64_t state = seed + 0x9E3779B97F4A7C15ull;
    for (char& c : bytes) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        c = char(state >> 24);
    }
    return bytes;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// gcab: one MSZIP folder, the entries in the order given, data blocks of 32 KiB with checksums.
class AheadTest : public UnpackTest {
protected:
    std::string MakeCabinet(const Entries& entries) {
        const std::string source = folder_ + "/source";
        fs::create_directories(source);
        // Named from the source folder, where gcab runs: on Windows folder_ is not a host path.
        std::vector<std::string> arguments{"-c", "-z", "../made.cab"};
        for (const auto& [name, bytes] : entries) {
            test::WriteHostFile(source + "/" + name, bytes);
            arguments.push_back(name);
        }
        const std::string current = fs::current_path().string();
        fs::current_path(source);
        const test::ProgramResult result = test::RunProgram(TW_HOST_ROOT "/usr/bin/gcab", arguments);
        fs::current_path(current);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return folder_ + "/made.cab";
    }

    // The names of the files written below `root`.
    std::set<std::string> Written(const std::string& root) {
        std::set<std::string> names;
        if (fs::exists(root))
            for (const auto& entry : fs::directory_iterator(root))
                names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(AheadTest, SkipsAnyEntryOfAFolder) {
    const Entries entries{{"a", Pattern(70000, 1)}, {"b", Pattern(200000, 2)}, {"c", Pattern(50000, 3)}};
    const std::string cabinet = MakeCabinet(entries);
    for (const std::string skipped : {"a", "b", "c"}) {
        SCOPED_TRACE(skipped);
        const std::string out = folder_ + "/out-" + skipped;
        Recorder recorder;
        TUnpackCallbacks callbacks = recorder.IntoSkipping(out, skipped);
        ASSERT_TRUE(Extract(cabinet, callbacks));
        EXPECT_EQ(recorder.started, (std::vector<std::string>{"a", "b", "c"}));
        for (const auto& [name, bytes] : entries)
            if (name == skipped)
                EXPECT_FALSE(fs::exists(out + "/" + name));
            else
                EXPECT_EQ(test::ReadHostFile(out + "/" + name), bytes) << name;
    }
}

TEST_F(AheadTest, AStopLeavesNothingAfterIt) {
    // Thirty entries of 1 MB: the decompression is far ahead of the entry that stops.
    Entries entries;
    for (int i = 0; i < 30; ++i) entries.emplace_back("f" + std::to_string(100 + i), Pattern(1 << 20, i));
    const std::string cabinet = MakeCabinet(entries);
    enum class Where { FileStart, FileDone, Progress };
    struct Case {
        Where where;
        std::vector<std::string> done;
        std::set<std::string> written;
        uint64_t secondSize; // of f101 on disk
    };
    const Case cases[] = {
        {Where::FileStart, {"f100", "f101"}, {"f100", "f101"}, 1 << 20},
        {Where::FileDone, {"f100", "f101"}, {"f100", "f101"}, 1 << 20},
        // The fifth write of f101 is refused: the four before it are on disk.
        {Where::Progress, {"f100"}, {"f100", "f101"}, 4 * 32768},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(int(test.where));
        const std::string out = folder_ + "/out" + std::to_string(int(test.where));
        Recorder recorder;
        TUnpackCallbacks callbacks = recorder.Into(out);
        auto start = callbacks.onFileStart;
        auto done = callbacks.onFileDone;
        int writesOfSecond = 0;
        callbacks.onFileStart = [&](const std::string& name, uint32_t size, uint32_t attributes,
                                    system::TDateTime date, std::string& output) {
            if (test.where == Where::FileStart && name == "f102") return -1;
            return start(name, size, attributes, date, output);
        };
        callbacks.onFileDone = [&](const std::string& name, uint32_t size, uint32_t attributes,
                                   const std::string& output, system::TDateTime date) {
            done(name, size, attributes, output, date);
            return test.where == Where::FileDone && name == "f101" ? -1 : 1;
        };
        callbacks.onProgress = [&](const std::string& name, const std::string&, uint32_t, uint32_t,
                                   uint32_t) {
            return test.where == Where::Progress && name == "f101" && ++writesOfSecond == 5 ? -1 : 1;
        };
        {
            TtwUnpacker unpacker(kModule, cabinet, "", false, 0);
            EXPECT_TRUE(unpacker.Extract(callbacks)); // a stop is a success
        } // the module is unloaded here: no thread of it may still run
        EXPECT_EQ(recorder.done, test.done);
        EXPECT_EQ(Written(out), test.written);
        EXPECT_EQ(fs::file_size(out + "/f101"), test.secondSize);
    }
}

TEST_F(AheadTest, ADamagedBlockFailsTheEntryThatReadsIt) {
    // Three entries of four 32 KiB blocks each. libmspack reads 64 KiB ahead, so a damaged block is found
    // by the entry that reads it, not always by the one it belongs to.
    const std::string cabinet =
        MakeCabinet({{"a", Noise(131072, 1)}, {"b", Noise(131072, 2)}, {"c", Noise(131072, 3)}});
    std::string bytes = test::ReadHostFile(cabinet);
    auto le = [&](std::size_t at, int width) {
        uint32_t value = 0;
        for (int i = width - 1; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + i]);
        return value;
    };
    std::vector<std::size_t> blocks{le(36, 4)}; // the folder's first data block
    for (int i = 0; i < 11; ++i) blocks.push_back(blocks.back() + 8 + le(blocks.back() + 4, 2));
    struct Case {
        int block;
        std::string skipped;
        bool result;
        std::vector<std::string> started, done;
    };
    const Case cases[] = {
        {6, "", false, {"a", "b"}, {"a"}},
        // A skipped entry's data is still read on the way to the next one: that one fails.
        {6, "b", false, {"a", "b", "c"}, {"a"}},
        // Nothing needs the last entry's data when it is skipped.
        {11, "c", true, {"a", "b", "c"}, {"a", "b"}},
        {11, "", false, {"a", "b", "c"}, {"a", "b"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.block) + " skipping " + test.skipped);
        std::string damaged = bytes;
        damaged[blocks[test.block] + 8 + 1000] ^= 0x55;
        test::WriteHostFile(folder_ + "/damaged.cab", damaged);
        const std::string out = folder_ + "/out" + std::to_string(test.block) + test.skipped;
        Recorder recorder;
        TUnpackCallbacks callbacks = recorder.IntoSkipping(out, test.skipped);
        EXPECT_EQ(Extract(folder_ + "/damaged.cab", callbacks), test.result);
        EXPECT_EQ(recorder.started, test.started);
        EXPECT_EQ(recorder.done, test.done);
    }
}

TEST_F(AheadTest, AnEntryLargerThanEverythingInFlight) {
    const Entries entries{{"big", Pattern(48u << 20, 7)}, {"small", Pattern(1000, 8)}};
    const std::string cabinet = MakeCabinet(entries);
    Recorder recorder;
    TUnpackCallbacks callbacks = recorder.Into(folder_ + "/out");
    uint64_t announced = 0;
    uint32_t last = 0;
    bool ordered = true;
    callbacks.onProgress = [&](const std::string& name, const std::string&, uint32_t size, uint32_t chunk,
                               uint32_t written) {
        if (name != "big") return 1;
        announced += chunk;
        ordered = ordered && written == last + chunk && written <= size;
        last = written;
        return 1;
    };
    ASSERT_TRUE(Extract(cabinet, callbacks));
    EXPECT_TRUE(ordered);
    EXPECT_EQ(announced, 48u << 20);
    for (const auto& [name, bytes] : entries)
        EXPECT_TRUE(test::ReadHostFile(folder_ + "/out/" + name) == bytes) << name;
    EXPECT_EQ(recorder.done, (std::vector<std::string>{"big", "small"}));
}

} // namespace
} // namespace tw::package
