#include "main/updater/update_release.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "main/updater/crypto.h"
#include "main/updater/update_error.h"
#include "tools/release/release_tooling.h"

namespace koravel {
namespace {

using release::KeyPair;

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
std::string str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

const KeyPair& publisher() {
    static const KeyPair pair = release::generateKeyPair();
    return pair;
}
const KeyPair& stranger() {
    static const KeyPair pair = release::generateKeyPair();
    return pair;
}

const std::string kDigest(64, 'a');

std::string payloadText(const std::string& macBytes = "1000",
                        const std::string& version = "\"1.3.0\"", const std::string& schema = "1",
                        const std::string& sha = "\"" + kDigest + "\"", bool withWindows = true) {
    std::string out = "{\"schema\":" + schema + ",\"version\":" + version +
                      ",\"mac\":{\"bytes\":" + macBytes + ",\"sha256\":" + sha + "}";
    if (withWindows) out += ",\"windows\":{\"bytes\":5,\"sha256\":\"w\"}";
    return out + "}";
}

Bytes signedFeed(const std::string& payload, const KeyPair& key = publisher()) {
    return release::feed(text(payload), key.secretKey);
}

// A valid feed padded (with an ignored key) to exactly `size` bytes.
Bytes feedOfSize(std::size_t size) {
    Bytes payload = text(payloadText());
    std::string p = updatecrypto::base64Encode(payload);
    std::string s = updatecrypto::base64Encode(release::sign(payload, publisher().secretKey));
    std::string head = "{\"payload\":\"" + p + "\",\"signature\":\"" + s + "\",\"pad\":\"";
    std::string tail = "\"}";
    return text(head + std::string(size - head.size() - tail.size(), 'x') + tail);
}

Bytes flippedPayloadByte() {
    Bytes payload = text(payloadText());
    Bytes signature = release::sign(payload, publisher().secretKey);
    payload[20] ^= 0x01;
    nlohmann::json doc{{"payload", updatecrypto::base64Encode(payload)},
                       {"signature", updatecrypto::base64Encode(signature)}};
    return text(doc.dump());
}

Bytes envelope(const std::string& payload, const std::string& signature) {
    return text("{\"payload\":\"" + payload + "\",\"signature\":\"" + signature + "\"}");
}

enum class Expect { accepted, invalid, decoding, crypto };

struct ParseCase {
    const char* name;
    std::function<Bytes()> document;
    Expect expect;
    std::function<std::string()> key = [] { return publisher().publicKey; };
};

Expect outcomeOf(const Bytes& document, const std::string& key) {
    try {
        UpdateRelease::parse(document, key);
        return Expect::accepted;
    } catch (const UpdateError& error) {
        EXPECT_EQ(error.code(), UpdateError::Code::invalid);
        return Expect::invalid;
    } catch (const UpdateDecodingError&) {
        return Expect::decoding;
    } catch (const UpdateCryptoError&) {
        return Expect::crypto;
    }
}

TEST(UpdateReleaseParse, EdgeCases) {
    const std::string good = payloadText();
    const std::vector<ParseCase> cases = {
        {"valid", [&] { return signedFeed(good); }, Expect::accepted},
        {"exactly 8192 bytes", [] { return feedOfSize(8192); }, Expect::accepted},
        {"8193 bytes", [] { return feedOfSize(8193); }, Expect::invalid},
        {"8193 bytes of garbage is refused before decoding", [] { return Bytes(8193, '{'); },
         Expect::invalid},
        {"schema 2", [] { return signedFeed(payloadText("1000", "\"1.3.0\"", "2")); },
         Expect::invalid},
        {"schema 1.0 is not an integer",
         [] { return signedFeed(payloadText("1000", "\"1.3.0\"", "1.0")); }, Expect::decoding},
        {"schema as text", [] { return signedFeed(payloadText("1000", "\"1.3.0\"", "\"1\"")); },
         Expect::decoding},
        {"version 1.2", [] { return signedFeed(payloadText("1000", "\"1.2\"")); }, Expect::invalid},
        {"version with suffix", [] { return signedFeed(payloadText("1000", "\"1.2.3-beta\"")); },
         Expect::invalid},
        {"version as number", [] { return signedFeed(payloadText("1000", "123")); },
         Expect::decoding},
        {"bytes 0", [] { return signedFeed(payloadText("0")); }, Expect::invalid},
        {"bytes -1", [] { return signedFeed(payloadText("-1")); }, Expect::invalid},
        {"bytes 32 MiB", [] { return signedFeed(payloadText("33554432")); }, Expect::accepted},
        {"bytes 32 MiB + 1", [] { return signedFeed(payloadText("33554433")); }, Expect::invalid},
        {"bytes 1.5", [] { return signedFeed(payloadText("1.5")); }, Expect::decoding},
        {"bytes above the signed range",
         [] { return signedFeed(payloadText("18446744073709551615")); }, Expect::decoding},
        {"bytes above 64 bits", [] { return signedFeed(payloadText("1e30")); }, Expect::decoding},
        {"digest of 63",
         [] {
             return signedFeed(
                 payloadText("1000", "\"1.3.0\"", "1", "\"" + std::string(63, 'a') + "\""));
         },
         Expect::invalid},
        {"digest of 65",
         [] {
             return signedFeed(
                 payloadText("1000", "\"1.3.0\"", "1", "\"" + std::string(65, 'a') + "\""));
         },
         Expect::invalid},
        {"digest of 64 upper-case digits",
         [] {
             return signedFeed(
                 payloadText("1000", "\"1.3.0\"", "1", "\"" + std::string(64, 'A') + "\""));
         },
         Expect::accepted},
        {"digest of 64 bytes but 32 characters",
         [] {
             std::string cyrillic;
             for (int i = 0; i < 32; ++i)
                 cyrillic += "\xd0\xb0";
             return signedFeed(payloadText("1000", "\"1.3.0\"", "1", "\"" + cyrillic + "\""));
         },
         Expect::accepted},
        {"payload without windows",
         [] {
             return signedFeed(payloadText("1000", "\"1.3.0\"", "1", "\"" + kDigest + "\"", false));
         },
         Expect::decoding},
        {"windows package of the wrong type",
         [] {
             std::string p = payloadText();
             p.replace(p.find("\"bytes\":5"), 9, "\"bytes\":\"5\"");
             return signedFeed(p);
         },
         Expect::decoding},
        {"repeated key in the payload",
         [] { return signedFeed("{\"schema\":2," + payloadText().substr(1)); }, Expect::decoding},
        {"payload that is not JSON", [] { return signedFeed("schema=1"); }, Expect::decoding},
        {"payload that is not UTF-8",
         [] { return signedFeed(payloadText("1000", "\"1.3.\xff\"")); }, Expect::decoding},
        {"a flipped payload byte", flippedPayloadByte, Expect::invalid},
        {"signed with another key", [&] { return signedFeed(good, stranger()); }, Expect::invalid},
        {"reordered envelope keys",
         [&] {
             Bytes payload = text(good);
             return text("{\"signature\":\"" +
                         updatecrypto::base64Encode(release::sign(payload, publisher().secretKey)) +
                         "\",\"payload\":\"" + updatecrypto::base64Encode(payload) + "\"}");
         },
         Expect::accepted},
        {"repeated envelope key",
         [&] {
             std::string feed = str(signedFeed(good));
             return text("{\"payload\":\"e30=\"," + feed.substr(1));
         },
         Expect::decoding},
        {"envelope without a signature",
         [&] { return text("{\"payload\":\"" + updatecrypto::base64Encode(text(good)) + "\"}"); },
         Expect::decoding},
        {"envelope that is an array", [] { return text("[]"); }, Expect::decoding},
        {"truncated envelope",
         [&] {
             Bytes feed = signedFeed(good);
             feed.pop_back();
             return feed;
         },
         Expect::decoding},
        {"payload base64 without padding", [] { return envelope("e30", "AAAA"); },
         Expect::decoding},
        {"payload base64 with a line break", [] { return envelope("e3\\n0=", "AAAA"); },
         Expect::decoding},
        {"payload base64 in the URL alphabet", [] { return envelope("-_-_", "AAAA"); },
         Expect::decoding},
        {"short signature", [] { return envelope("e30=", "AAAA"); }, Expect::invalid},
        {"key that is not base64", [&] { return signedFeed(good); }, Expect::invalid,
         [] { return std::string("not base64!"); }},
        {"key of 31 bytes", [&] { return signedFeed(good); }, Expect::crypto,
         [] { return updatecrypto::base64Encode(Bytes(31, 7)); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcomeOf(c.document(), c.key()), c.expect) << c.name;
    }
}

TEST(UpdateReleaseParse, KeepsTheSignedValues) {
    auto release =
        UpdateRelease::parse(signedFeed(payloadText("4242", "\"2.10.0\"")), publisher().publicKey);
    EXPECT_EQ(release.schema, 1);
    EXPECT_EQ(release.version, "2.10.0");
    EXPECT_EQ(release.mac.bytes, 4242);
    EXPECT_EQ(release.mac.sha256, kDigest);
    EXPECT_EQ(release.windows.bytes, 5);
    EXPECT_TRUE(release.macURL().ends_with("/v2.10.0/Koravel-Mac.zip")) << release.macURL();
    EXPECT_TRUE(release.macURL().starts_with("https://"));
}

TEST(UpdateReleaseParse, BuiltInKeyIsUsedWhenNoneIsGiven) {
    // The built-in key's private half is not ours, so our signature fails.
    EXPECT_THROW(UpdateRelease::parse(signedFeed(payloadText())), UpdateError);
    EXPECT_EQ(UpdateRelease::trustedPublicKey.size(), 44u);
    EXPECT_EQ(UpdateRelease::feed.substr(0, 8), "https://");
    EXPECT_TRUE(UpdateRelease::feed.ends_with("/koravel/downloads/update.json"));
    EXPECT_TRUE(UpdateRelease::downloadPage.ends_with("/koravel/#download"));
}

TEST(UpdateReleaseComponents, Grammar) {
    struct Case {
        const char* text;
        std::optional<std::array<std::int64_t, 3>> expected;
    };
    const Case cases[] = {
        {"0.0.0", std::array<std::int64_t, 3>{0, 0, 0}},
        {"1.2.3", std::array<std::int64_t, 3>{1, 2, 3}},
        {"999999.0.10", std::array<std::int64_t, 3>{999999, 0, 10}},
        {"01.2.3", std::nullopt},
        {"+1.2.3", std::nullopt},
        {"-0.2.3", std::nullopt},
        {"1..3", std::nullopt},
        {"1.2.3.", std::nullopt},
        {".1.2.3", std::nullopt},
        {"1.2.1000000", std::nullopt},
        {"1.2.3 ", std::nullopt},
        {" 1.2.3", std::nullopt},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1.2.x", std::nullopt},
        {"1.2.99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"1.2.3\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateRelease::components(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(UpdateReleaseNewer, ComparesTriples) {
    struct Case {
        const char* release;
        const char* installed;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.10", "1.2.9", true}, {"2.0.0", "1.99.99", true}, {"1.2.3", "1.2.3", false},
        {"1.2.3", "1.2.4", false}, {"1.3.0", "1.2", false},    {"1.3.0", "", false},
        {"0.0.1", "0.0.0", true},  {"1.10.0", "1.9.99", true},
    };
    for (const auto& c : cases) {
        UpdateRelease release;
        release.version = c.release;
        EXPECT_EQ(release.newer(c.installed), c.newer) << c.release << " vs " << c.installed;
    }
}

}  // namespace
}  // namespace koravel
