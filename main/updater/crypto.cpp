#include "main/updater/crypto.h"

#include <sodium.h>

#include <mutex>

#include "main/updater/update_error.h"

namespace koravel::updatecrypto {

namespace {
void ensureSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        // sodium_init only fails when no entropy source exists; verification
        // and hashing do not need one, so there is nothing to recover.
        if (sodium_init() < 0) return;
    });
}
}  // namespace

std::optional<Bytes> base64Decode(std::string_view text) {
    ensureSodium();
    Bytes out(text.size() / 4 * 3 + 3);
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    if (end != text.data() + text.size()) return std::nullopt;
    out.resize(length);
    return out;
}

std::string base64Encode(const Bytes& bytes) {
    ensureSodium();
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::string sha256Hex(const std::uint8_t* data, std::size_t size) {
    ensureSodium();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, data, size);
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string(hex, crypto_hash_sha256_BYTES * 2);
}

bool verifySignature(const Bytes& signature, const std::uint8_t* message, std::size_t size,
                     const Bytes& publicKey) {
    ensureSodium();
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) {
        return false;
    }
    return crypto_sign_verify_detached(signature.data(), message, size, publicKey.data()) == 0;
}

Bytes publicKeyFromText(std::string_view text) {
    auto key = base64Decode(text);
    if (!key) throw UpdateError::invalid();
    if (key->size() != crypto_sign_PUBLICKEYBYTES) {
        throw UpdateCryptoError("incorrectKeySize");
    }
    return *key;
}

}  // namespace koravel::updatecrypto
