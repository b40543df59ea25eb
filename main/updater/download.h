#pragma once

#include <cstdint>

#include "main/updater/update_release.h"
#include "platform/bytes.h"
#include "platform/network.h"

namespace koravel::download {

// The body of a response as the updater accepts it: status 200, a final
// address that is https, a declared length and a body within `limit`.
// Throws UpdateError.invalid, or UpdateTransportError when no response came.
Bytes acceptedBody(HttpsResponse response, std::int64_t limit);

// Blocking fetch through the network service (call it from a worker).
Bytes fetch(Network& network, const std::string& address, std::int64_t limit);

// True when an archive is exactly the one the release describes: its size is
// mac.bytes and its lower-case SHA-256 equals mac.sha256 (case-sensitive).
bool matches(const Bytes& archive, const UpdateRelease& release);

// Downloads and checks the release archive; throws as fetch, or
// UpdateError.invalid when it does not match.
Bytes verifiedArchive(Network& network, const UpdateRelease& release);

}  // namespace koravel::download
