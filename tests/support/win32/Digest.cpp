// Digests through Windows' own cryptography (bcrypt.dll).
#include "support/Digest.h"

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <stdexcept>

namespace tw::test {

Md5Digest Md5Of(const std::string& bytes) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0)))
        throw std::runtime_error("no MD5 provider");
    Md5Digest digest;
    // BCryptHash takes a non-const input but only reads it.
    auto* input = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    const NTSTATUS status =
        BCryptHash(algorithm, nullptr, 0, input, ULONG(bytes.size()), digest.data(), ULONG(digest.size()));
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!BCRYPT_SUCCESS(status)) throw std::runtime_error("BCryptHash failed");
    return digest;
}

} // namespace tw::test
