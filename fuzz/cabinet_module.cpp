// Feeds any bytes to the cabinet module as a package file. The first byte chooses the path: bit 0 the
// scrambled reading, bit 1 a password (the enciphered data blocks), bit 2 the second cabinet. Entries are
// extracted into a scratch folder; nothing may crash, hang or leave that folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "package/TWUnpacker.h"
#include "platform/EitherPath.h"
#include "support/TempMachine.h"

namespace {

const std::string& Scratch() {
    static const std::string folder = tw::test::MakeTempFolder();
    return folder;
}

// Keeps the module loaded between inputs.
const auto& Module() {
    static const auto module = tw::platform::LoadEitherLibrary(TW_FUZZ_MODULE);
    return module;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || !Module()) return 0;
    const uint8_t mode = data[0];
    const std::string input = Scratch() + "/input.cab", out = Scratch() + "/out";
    tw::test::WriteHostFile(input, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    tw::package::TtwUnpacker unpacker(TW_FUZZ_MODULE, input, "", mode & 1, (mode >> 2) & 1);
    if (mode & 2) unpacker.SetPassword("fuzz");
    tw::package::TUnpackCallbacks callbacks;
    int entries = 0;
    callbacks.onFileStart = [&](const std::string&, uint32_t, uint32_t, tw::system::TDateTime,
                                std::string& output) {
        output = out + "/" + std::to_string(++entries);
        return entries > 50 ? -1 : 1;
    };
    callbacks.onNextVolume = [](const std::string&, std::string&) { return false; };
    unpacker.Extract(callbacks);
    for (const auto& entry : std::filesystem::directory_iterator(Scratch()))
        if (entry.path() != input && entry.path() != out) std::abort();
    return 0;
}
