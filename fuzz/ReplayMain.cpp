// Replays fuzzer inputs (files, or every file of the folders given) through LLVMFuzzerTestOneInput.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Supplied by the fuzz target that this main is linked with.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
// Reads the whole file into memory and passes its bytes and size to the fuzz entry point in one
// call.
void replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
} // namespace

// A folder argument is walked recursively and each regular file in it is replayed. Other arguments
// are replayed only if they exist, and the rest are skipped. The count reports the inputs actually
// replayed, and the exit code is always 0.
int main(int argc, char** argv) {
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file()) replay(entry.path()), ++count;
        } else if (std::filesystem::exists(path)) {
            replay(path), ++count;
        }
    }
    std::printf("replayed %d inputs\n", count);
    return 0;
}
