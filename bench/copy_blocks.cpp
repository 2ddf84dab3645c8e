// CopyFileBlocks against cp on a 1 GB file, in the same run and on the same disk. The file is made in a
// temporary machine at start and removed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/Machine.h"
#include "system/nvFileUtils.h"

namespace {

// 2^30 bytes, which is 1 GiB.
constexpr std::size_t kFileSize = std::size_t(1) << 30;

// The constructor creates a unique temporary folder, a machine inside it and the big file. The
// destructor detaches the machine and removes the whole folder.
struct BigFile {
    BigFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place with a unique name; if it fails, the process
        // aborts.
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        tw::platform::posix::Machine::Create(root + "/machine", tw::platform::posix::OsKind::WinXP);
        // Cp reads the same file through this host path that CopyFileBlocks reaches as C:\big.bin.
        drive = root + "/machine/drive_c";
        std::ofstream out(drive + "/big.bin", std::ios::binary);
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + 3);
        // 1,024 writes of the 1 MiB block fill exactly kFileSize.
        for (std::size_t written = 0; written < kFileSize; written += block.size())
            out.write(block.data(), block.size());
    }
    ~BigFile() {
        tw::platform::posix::DetachMachine();
        std::filesystem::remove_all(root);
    }
    std::string root, drive;
};

// A function-local static, so the 1 GB file is built on first use and destroyed at exit.
BigFile& File() {
    static BigFile file;
    return file;
}

void CopyFileBlocks(benchmark::State& state) {
    File();
    for (auto _ : state) {
        if (!tw::system::CopyFileBlocks("C:\\big.bin", "C:\\copy.bin", {}, false, {}))
            state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void Cp(benchmark::State& state) {
    // The paths are single-quoted so the shell takes each one as a single word.
    const std::string command = "cp '" + File().drive + "/big.bin' '" + File().drive + "/cp.bin'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

} // namespace

// Five iterations each, measured in real time, because cp does its work in a child process.
BENCHMARK(CopyFileBlocks)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Cp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
