// Deciphering throughput of the payload cipher on one core, in blocks as the cabinet reader hands them over,
// next to libgcrypt's GOST 28147 in CBC mode on the same data.
#include <benchmark/benchmark.h>
#include <gcrypt.h>

#include <string>
#include <vector>

#include "package/Gost.h"
#include "package/Haval.h"

namespace {

// Each decrypt call gets 32,768 bytes, so the 16 MiB buffer takes 512 calls per pass.
constexpr std::size_t kBlock = 32768;

void EngineGost(benchmark::State& state) {
    // The buffer is deciphered in place, so each iteration works on the output of the previous
    // one.
    std::vector<uint8_t> data(16 << 20, 0x5A);
    const auto key = tw::package::HavalDigest("bench");
    for (auto _ : state) {
        // The cipher is re-created and re-keyed on every iteration, so key setup is inside the
        // timed part.
        tw::package::TGost gost;
        gost.GostInit(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
        for (std::size_t at = 0; at < data.size(); at += kBlock) gost.GostDecrypt(&data[at], &data[at], kBlock);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void LibgcryptGost(benchmark::State& state) {
    std::vector<uint8_t> data(16 << 20, 0x5A);
    const auto key = tw::package::HavalDigest("bench");
    // Initializes libgcrypt before any other call into it.
    gcry_check_version(nullptr);
    gcry_cipher_hd_t handle;
    gcry_cipher_open(&handle, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_CBC, 0);
    // The key is set once, outside the timed loop.
    gcry_cipher_setkey(handle, key.data(), key.size());
    for (auto _ : state) {
        // The IV is reset on each pass, so every iteration starts the CBC chain the same way. The
        // chain carries across the 32 KB calls within a pass.
        gcry_cipher_setiv(handle, std::string(8, '\xFF').data(), 8);
        for (std::size_t at = 0; at < data.size(); at += kBlock) gcry_cipher_decrypt(handle, &data[at], kBlock, nullptr, 0);
        benchmark::DoNotOptimize(data.data());
    }
    gcry_cipher_close(handle);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

BENCHMARK(EngineGost)->Unit(benchmark::kMillisecond);
BENCHMARK(LibgcryptGost)->Unit(benchmark::kMillisecond);

} // namespace
