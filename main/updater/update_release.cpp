#include "main/updater/update_release.h"

#include <charconv>

#include "main/updater/build_settings.h"
#include "main/updater/crypto.h"
#include "main/updater/strict_json.h"
#include "main/updater/update_error.h"

namespace koravel {

const std::string UpdateRelease::feed =
    std::string("https://") + buildsettings::kUpdateHost + "/koravel/downloads/update.json";
const std::string UpdateRelease::bundleID = "local.ardel.Koravel";
const std::string UpdateRelease::downloadPage =
    std::string("https://") + buildsettings::kUpdateHost + "/koravel/#download";
const std::string UpdateRelease::trustedPublicKey = buildsettings::kUpdatePublicKey;

namespace {

Bytes base64Member(const nlohmann::json& object, std::string_view key) {
    auto decoded = updatecrypto::base64Decode(strictjson::string(object, key));
    if (!decoded) {
        throw UpdateDecodingError("dataCorrupted: \"" + std::string(key) + "\" is not base64");
    }
    return *decoded;
}

UpdateRelease::Package decodePackage(const nlohmann::json& parent, std::string_view key) {
    const auto& object = strictjson::object(parent, key);
    return {strictjson::integer(object, "bytes"), strictjson::string(object, "sha256")};
}

// A decimal integer with at most one leading sign; absent on anything else or
// on 64-bit overflow.
std::optional<std::int64_t> decimal(std::string_view piece) {
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty()) return std::nullopt;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::string text = negative ? "-" + std::string(piece) : std::string(piece);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

SignedUpdate SignedUpdate::decode(const Bytes& document) {
    auto json = strictjson::parse(document.data(), document.size());
    if (!json.is_object()) throw UpdateDecodingError("typeMismatch(object)");
    return {base64Member(json, "payload"), base64Member(json, "signature")};
}

UpdateRelease UpdateRelease::parse(const Bytes& data,
                                   const std::optional<std::string>& trustedKey) {
    if (data.size() > kMaxFeedBytes) throw UpdateError::invalid();
    SignedUpdate update = SignedUpdate::decode(data);
    Bytes key = updatecrypto::publicKeyFromText(trustedKey.value_or(trustedPublicKey));
    if (!updatecrypto::verifySignature(update.signature, update.payload.data(),
                                       update.payload.size(), key)) {
        throw UpdateError::invalid();
    }
    return decodeVerifiedPayload(update.payload.data(), update.payload.size());
}

UpdateRelease UpdateRelease::decodeVerifiedPayload(const std::uint8_t* data, std::size_t size) {
    auto json = strictjson::parse(data, size);
    if (!json.is_object()) throw UpdateDecodingError("typeMismatch(object)");
    UpdateRelease release;
    release.schema = strictjson::integer(json, "schema");
    release.version = strictjson::string(json, "version");
    release.mac = decodePackage(json, "mac");
    release.windows = decodePackage(json, "windows");

    bool valid = release.schema == 1 && components(release.version).has_value() &&
                 release.mac.bytes >= 1 && release.mac.bytes <= kMaxArchiveBytes &&
                 release.mac.sha256.size() == 64;
    if (!valid) throw UpdateError::invalid();
    return release;
}

std::optional<std::array<std::int64_t, 3>> UpdateRelease::components(std::string_view version) {
    std::size_t pieces = 0;
    std::array<std::int64_t, 3> numbers{};
    std::size_t found = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = version.find('.', start);
        std::string_view piece = version.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        ++pieces;
        if (!piece.empty()) {
            if (auto number = decimal(piece)) {
                if (found < numbers.size()) numbers[found] = *number;
                ++found;
            }
        }
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (pieces != 3 || found != 3) return std::nullopt;
    for (auto number : numbers) {
        if (number < 0 || number > 999'999) return std::nullopt;
    }
    std::string written = std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
                          std::to_string(numbers[2]);
    if (written != version) return std::nullopt;
    return numbers;
}

bool UpdateRelease::newer(std::string_view than) const {
    auto installed = components(than);
    auto mine = components(version);
    if (!installed || !mine) return false;
    return *installed < *mine;
}

std::string UpdateRelease::macURL() const {
    return std::string(buildsettings::kReleaseBase) + "v" + version + "/Koravel-Mac.zip";
}

}  // namespace koravel
