// Digests through the CryptoAPI of advapi32, which has SHA-256 in its AES provider.
#include "platform/win32/WindowsSupport.h"

#include "platform/Digest.h"

#include <stdexcept>

namespace tw::platform {

namespace {

// The SDK declares SHA-256 only for systems after XP SP2; the provider has it there.
constexpr ALG_ID kSha256 = ALG_CLASS_HASH | ALG_TYPE_ANY | 12;
constexpr DWORD kSha256Size = 32;

} // namespace

struct Sha256::State {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    ~State() {
        if (hash) ::CryptDestroyHash(hash);
        if (provider) ::CryptReleaseContext(provider, 0);
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (!::CryptAcquireContextA(&state_->provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) ||
        !::CryptCreateHash(state_->provider, kSha256, 0, 0, &state_->hash))
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::Update(std::string_view bytes) {
    // CryptHashData takes a DWORD length: long inputs go in pieces.
    constexpr std::size_t kPiece = 1u << 30;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::string_view piece = bytes.substr(at, kPiece);
        ::CryptHashData(state_->hash, reinterpret_cast<const BYTE*>(piece.data()), DWORD(piece.size()), 0);
    }
}

std::string Sha256::HexDigest() {
    unsigned char digest[kSha256Size];
    DWORD size = kSha256Size;
    if (!::CryptGetHashParam(state_->hash, HP_HASHVAL, digest, &size, 0))
        throw std::runtime_error("SHA-256 failed");
    return HexOf(digest, size);
}

} // namespace tw::platform
