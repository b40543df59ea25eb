#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace koravel::release {

// An Ed25519 key pair as base64 text: the 32-byte public key (what the build
// setting takes) and the 64-byte secret key (kept by the publisher).
struct KeyPair {
    std::string publicKey;
    std::string secretKey;
};
KeyPair generateKeyPair();

// The public half of a secret key.
std::string publicKeyOf(const std::string& secretKey);

// Detached Ed25519 signature over exactly these bytes.
Bytes sign(const Bytes& message, const std::string& secretKey);

// Writes Contents/CodeSignature/manifest and its signature into a bundle
// (replacing earlier ones); the manifest covers the bundle folder's own mode
// and every other entry.
void signBundle(const std::string& bundlePath, const std::string& secretKey);

// One entry of a zip archive, as written by writeZip.
struct ZipEntry {
    enum class Kind { file, directory, symlink, hardlink };
    std::string path;
    Kind kind = Kind::file;
    std::uint32_t mode = 0644;
    Bytes content;           // files
    std::string linkTarget;  // links
};
Bytes writeZip(const std::vector<ZipEntry>& entries);

// The entries of a bundle folder as the release archive holds them.
std::vector<ZipEntry> bundleEntries(const std::string& bundlePath);

// The release archive: the bundle folder at the archive's top level, under
// the bundle's own name, with every folder and file and their modes.
Bytes zipBundle(const std::string& bundlePath);

struct Package {
    std::int64_t bytes = 0;
    std::string sha256;
};
Package packageOf(const Bytes& archive);

// The payload JSON of a feed.
Bytes payload(const std::string& version, const Package& mac, const Package& windows,
              std::int64_t schema = 1);
// The signed feed document for payload bytes.
Bytes feed(const Bytes& payloadBytes, const std::string& secretKey);

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes, unsigned mode = 0644);

}  // namespace koravel::release
