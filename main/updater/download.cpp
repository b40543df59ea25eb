#include "main/updater/download.h"

#include "main/updater/crypto.h"
#include "main/updater/update_error.h"

namespace koravel::download {

Bytes acceptedBody(HttpsResponse response, std::int64_t limit) {
    using Outcome = HttpsResponse::Outcome;
    switch (response.outcome) {
        case Outcome::transportError:
            throw UpdateTransportError(response.error);
        case Outcome::tooLarge:
        case Outcome::insecureAddress:
            throw UpdateError::invalid();
        case Outcome::completed:
            break;
    }
    if (response.status != 200 || !response.finalAddress.starts_with("https://")) {
        throw UpdateError::invalid();
    }
    if (response.declaredLength > limit) throw UpdateError::invalid();
    if (static_cast<std::int64_t>(response.body.size()) > limit) throw UpdateError::invalid();
    return std::move(response.body);
}

Bytes fetch(Network& network, const std::string& address, std::int64_t limit) {
    return acceptedBody(network.get(address, limit), limit);
}

bool matches(const Bytes& archive, const UpdateRelease& release) {
    return static_cast<std::int64_t>(archive.size()) == release.mac.bytes &&
           updatecrypto::sha256Hex(archive) == release.mac.sha256;
}

Bytes verifiedArchive(Network& network, const UpdateRelease& release) {
    Bytes archive = fetch(network, release.macURL(), release.mac.bytes);
    if (!matches(archive, release)) throw UpdateError::invalid();
    return archive;
}

}  // namespace koravel::download
