#pragma once

#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"

namespace koravel::bundlemanifest {

// The signed list of a bundle's entries, shipped inside the bundle as
// Contents/CodeSignature/manifest with its detached Ed25519 signature in
// Contents/CodeSignature/signature (base64). The manifest lists every entry of
// the bundle except those two files, sorted by path:
//   {"format": 1, "entries": [{"path": "Contents", "type": "directory",
//     "mode": 493}, {"path": "Contents/bin/Koravel", "type": "file",
//     "mode": 493, "size": 123, "sha256": "<64 hex digits>"}, ...]}

// The entries a manifest must list, given a bundle's whole tree.
std::vector<TreeEntry> coveredEntries(const std::vector<TreeEntry>& tree);

// Canonical bytes for a list of entries (sorted, directories and files only).
Bytes encode(const std::vector<TreeEntry>& entries);

// The entries of manifest bytes. Throws UpdateDecodingError for anything that
// is not a well-formed, sorted manifest without repeated paths.
std::vector<TreeEntry> decode(const Bytes& manifest);

// True when the bundle's tree matches its signed manifest exactly: the
// signature verifies with `publicKey`, and every entry is listed with the same
// type, mode, size and digest, nothing missing, nothing extra, no links.
bool verify(const std::vector<TreeEntry>& tree, const Bytes& manifest, const Bytes& signatureText,
            const Bytes& publicKey);

}  // namespace koravel::bundlemanifest
