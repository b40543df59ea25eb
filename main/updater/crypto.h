#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace koravel::updatecrypto {

// Strict standard base64 (RFC 4648 alphabet, "=" padding, no whitespace, no
// trailing data, unused bits zero). Absent when the text is anything else.
std::optional<Bytes> base64Decode(std::string_view text);
std::string base64Encode(const Bytes& bytes);

// SHA-256 as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::uint8_t* data, std::size_t size);
inline std::string sha256Hex(const Bytes& bytes) {
    return sha256Hex(bytes.data(), bytes.size());
}

// Ed25519 over exactly these bytes. False for a signature of the wrong length.
bool verifySignature(const Bytes& signature, const std::uint8_t* message, std::size_t size,
                     const Bytes& publicKey);

// The public key from its base64 text. Throws UpdateError.invalid for text
// that is not base64 and UpdateCryptoError for bytes that are not a key.
Bytes publicKeyFromText(std::string_view text);

}  // namespace koravel::updatecrypto
