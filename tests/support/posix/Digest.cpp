// Digests through OpenSSL.
#include "support/Digest.h"

#include <openssl/evp.h>

namespace tw::test {

Md5Digest Md5Of(const std::string& bytes) {
    Md5Digest digest;
    // One call hashes the whole string; nullptr skips asking for the length, which MD5 fixes at
    // sixteen bytes.
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, EVP_md5(), nullptr);
    return digest;
}

} // namespace tw::test
