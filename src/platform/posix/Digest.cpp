// Digests through OpenSSL.
#include "platform/Digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace tw::platform {

// Owns the OpenSSL digest context. The constructor catches a null from EVP_MD_CTX_new, and the
// destructor frees the context.
struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::Update(std::string_view bytes) {
    EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
}

// Finalizes the context over all bytes given to Update, then hex-encodes the size bytes OpenSSL
// reports, which is 32 for SHA-256.
std::string Sha256::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(state_->context, digest, &size);
    return HexOf(digest, size);
}

} // namespace tw::platform
