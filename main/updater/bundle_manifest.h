#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"

namespace koravel::bundlemanifest {

// The signed list of a bundle's entries, shipped inside the bundle as
// Contents/CodeSignature/manifest with its detached Ed25519 signature in
// Contents/CodeSignature/signature (base64). The manifest gives the bundle
// folder's own permission bits and lists every entry of the bundle except
// those two files, sorted by path:
//   {"format": 2, "mode": 493, "entries": [{"path": "Contents",
//     "type": "directory", "mode": 493}, {"path": "Contents/bin/Koravel",
//     "type": "file", "mode": 493, "size": 123, "sha256": "<64 hex digits>"},
//     ...]}
// The signature covers kSigningContext followed by the manifest's bytes, so
// that no signature made for another document of the same key (a feed's
// payload, which is JSON from its first byte) verifies a manifest, and no
// manifest signature is one over a feed.

inline constexpr std::string_view kSigningContext = "Koravel bundle manifest 2\n";

// A bundle as its manifest describes it.
struct BundleTree {
    std::uint32_t mode = 0;          // the bundle folder's own permission bits
    std::vector<TreeEntry> entries;  // everything below it

    friend bool operator==(const BundleTree&, const BundleTree&) = default;
};

// The bundle `name` in `parent`, as it is on disk. Throws FileError.
BundleTree listBundle(Directory& parent, const std::string& name);

// The entries a manifest must list, given a bundle's whole tree.
std::vector<TreeEntry> coveredEntries(const std::vector<TreeEntry>& tree);

// Canonical bytes for a bundle (entries sorted, directories and files only).
Bytes encode(const BundleTree& bundle);

// What manifest bytes describe. Throws UpdateDecodingError for anything that
// is not a well-formed, sorted manifest without repeated paths.
BundleTree decode(const Bytes& manifest);

// The bytes a manifest's signature covers: the context, then the manifest.
Bytes signedBytes(const Bytes& manifest);

// True when the bundle matches its signed manifest exactly: the signature
// verifies with `publicKey`, the bundle folder has the listed mode, and every
// entry is listed with the same type, mode, size and digest, nothing missing,
// nothing extra, no links.
bool verify(const BundleTree& bundle, const Bytes& manifest, const Bytes& signatureText,
            const Bytes& publicKey);

}  // namespace koravel::bundlemanifest
