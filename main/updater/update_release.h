#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace koravel {

// The signed envelope of the feed: the exact payload bytes and the Ed25519
// signature over them.
struct SignedUpdate {
    Bytes payload;
    Bytes signature;

    // Decodes the envelope object; throws UpdateDecodingError.
    static SignedUpdate decode(const Bytes& document);
};

// A release as described by a verified feed.
struct UpdateRelease {
    struct Package {
        std::int64_t bytes = 0;
        std::string sha256;
    };

    std::int64_t schema = 0;
    std::string version;
    Package mac;
    Package windows;

    // The largest feed document and the largest release archive.
    static constexpr std::size_t kMaxFeedBytes = 8192;
    static constexpr std::int64_t kMaxArchiveBytes = 32 * 1024 * 1024;

    // The trusted release in a feed document. Checks the size, decodes the
    // envelope, verifies the signature with `trustedKey` (base64 of a raw
    // Ed25519 public key; the built-in key when absent), and only then decodes
    // and validates the payload. Throws UpdateError, UpdateDecodingError or
    // UpdateCryptoError.
    static UpdateRelease parse(const Bytes& data,
                               const std::optional<std::string>& trustedKey = std::nullopt);

    // Decodes and validates payload bytes whose signature is already proven.
    static UpdateRelease decodeVerifiedPayload(const std::uint8_t* data, std::size_t size);

    // (major, minor, patch) of a version written exactly as N.N.N, each N
    // "0" or up to six digits without a leading zero.
    static std::optional<std::array<std::int64_t, 3>> components(std::string_view version);

    // True when this release's version is strictly greater than `than`; false
    // when either version does not parse.
    bool newer(std::string_view than) const;

    // The release archive's address: release base + "v" + version + "/Koravel-Mac.zip".
    std::string macURL() const;

    static const std::string feed;
    static const std::string bundleID;
    static const std::string downloadPage;
    static const std::string trustedPublicKey;
};

}  // namespace koravel
