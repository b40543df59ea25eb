#include <gtest/gtest.h>

#include <functional>

#include "main/updater/bundle_manifest.h"
#include "main/updater/crypto.h"
#include "main/updater/update_error.h"
#include "main/updater/update_release.h"
#include "tools/release/release_tooling.h"

namespace koravel {
namespace {

TreeEntry folder(std::string path) {
    return {std::move(path), TreeEntry::Kind::directory, 0755, 0, ""};
}
TreeEntry file(std::string path, std::int64_t size, char digit) {
    return {std::move(path), TreeEntry::Kind::file, 0644, size, std::string(64, digit)};
}

// The bundle's tree as listed on disk, including the signature files.
std::vector<TreeEntry> bundleTree() {
    return {folder("Contents"),
            folder("Contents/CodeSignature"),
            file("Contents/CodeSignature/manifest", 100, '0'),
            file("Contents/CodeSignature/signature", 88, '0'),
            file("Contents/Info.json", 10, 'a'),
            folder("Contents/bin"),
            file("Contents/bin/Koravel", 1000, 'b')};
}

bundlemanifest::BundleTree bundle() {
    return {0755, bundleTree()};
}

Bytes signatureText(const Bytes& signature) {
    std::string text = updatecrypto::base64Encode(signature);
    return Bytes(text.begin(), text.end());
}

TEST(BundleManifest, TreeStatesTimesSignatureStates) {
    const auto publisher = release::generateKeyPair();
    const auto stranger = release::generateKeyPair();
    const Bytes key = *updatecrypto::base64Decode(publisher.publicKey);
    const Bytes manifest = bundlemanifest::encode(bundle());
    const Bytes signedBytes = bundlemanifest::signedBytes(manifest);

    struct TreeCase {
        const char* name;
        std::function<void(bundlemanifest::BundleTree&)> change;
        bool matches;
    };
    const std::vector<TreeCase> trees = {
        {"as signed", [](auto&) {}, true},
        {"extra file", [](auto& b) { b.entries.push_back(file("Contents/extra", 1, 'c')); }, false},
        {"missing file", [](auto& b) { b.entries.erase(b.entries.begin() + 4); }, false},
        {"changed digest", [](auto& b) { b.entries[4].sha256[0] = 'f'; }, false},
        {"changed size", [](auto& b) { b.entries[6].size += 1; }, false},
        {"changed mode", [](auto& b) { b.entries[6].mode = 04755; }, false},
        {"bundle folder open to all", [](auto& b) { b.mode = 0777; }, false},
        {"file became a link", [](auto& b) { b.entries[4].kind = TreeEntry::Kind::other; }, false},
        {"signature file is a link", [](auto& b) { b.entries[3].kind = TreeEntry::Kind::other; },
         false},
    };
    struct SignatureCase {
        const char* name;
        Bytes signature;
        bool valid;
    };
    const std::vector<SignatureCase> signatures = {
        {"valid", signatureText(release::sign(signedBytes, publisher.secretKey)), true},
        {"none", {}, false},
        {"other key", signatureText(release::sign(signedBytes, stranger.secretKey)), false},
        {"malformed", Bytes{'n', 'o', 't', '!'}, false},
        {"of other bytes", signatureText(release::sign(Bytes{'x'}, publisher.secretKey)), false},
        // What the key signs in a feed: the exact bytes, with no context.
        {"made as a feed's", signatureText(release::sign(manifest, publisher.secretKey)), false},
    };
    for (const auto& t : trees) {
        for (const auto& s : signatures) {
            auto tree = bundle();
            t.change(tree);
            EXPECT_EQ(bundlemanifest::verify(tree, manifest, s.signature, key),
                      t.matches && s.valid)
                << t.name << " / " << s.name;
        }
    }
}

// One key signs feeds and manifests: neither document's signature may pass
// for the other's.
TEST(BundleManifest, FeedAndManifestSignaturesDoNotStandInForEachOther) {
    const auto publisher = release::generateKeyPair();
    const Bytes key = *updatecrypto::base64Decode(publisher.publicKey);
    const Bytes manifest = bundlemanifest::encode(bundle());
    const Bytes manifestSignature =
        release::sign(bundlemanifest::signedBytes(manifest), publisher.secretKey);

    // The manifest wrapped as a feed fails at the signature, before its
    // payload is decoded.
    const std::string wrapped = "{\"payload\":\"" + updatecrypto::base64Encode(manifest) +
                                "\",\"signature\":\"" +
                                updatecrypto::base64Encode(manifestSignature) + "\"}";
    try {
        UpdateRelease::parse(Bytes(wrapped.begin(), wrapped.end()), publisher.publicKey);
        ADD_FAILURE() << "a manifest was accepted as a feed";
    } catch (const UpdateError& error) {
        EXPECT_EQ(error.code(), UpdateError::invalid().code());
    }

    // A signed feed payload that happens to be a well-formed manifest does not
    // sign a bundle.
    const Bytes feedSignature = release::sign(manifest, publisher.secretKey);
    EXPECT_FALSE(bundlemanifest::verify(bundle(), manifest, signatureText(feedSignature), key));
    EXPECT_TRUE(bundlemanifest::verify(bundle(), manifest, signatureText(manifestSignature), key));
}

TEST(BundleManifest, DecodeRefusesUnsortedOrRepeatedEntries) {
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    const bundlemanifest::BundleTree decoded =
        bundlemanifest::decode(bundlemanifest::encode(bundle()));
    EXPECT_EQ(decoded.entries.size(), 5u);
    EXPECT_EQ(decoded.mode, 0755u);
    EXPECT_ANY_THROW(bundlemanifest::decode(
        text(R"({"format":2,"mode":493,"entries":[{"path":"b","type":"directory","mode":493},)"
             R"({"path":"a","type":"directory","mode":493}]})")));
    EXPECT_ANY_THROW(bundlemanifest::decode(
        text(R"({"format":2,"mode":493,"entries":[{"path":"a","type":"directory","mode":493},)"
             R"({"path":"a","type":"directory","mode":493}]})")));
    EXPECT_ANY_THROW(bundlemanifest::decode(
        text(R"({"format":2,"mode":493,"entries":[{"path":"a","type":"symlink","mode":511}]})")));
    // The bundle folder's mode is required; the first format had none.
    EXPECT_ANY_THROW(bundlemanifest::decode(text(R"({"format":2,"entries":[]})")));
    EXPECT_ANY_THROW(bundlemanifest::decode(text(R"({"format":1,"entries":[]})")));
    EXPECT_ANY_THROW(bundlemanifest::decode(text(R"({"format":3,"mode":493,"entries":[]})")));
}

}  // namespace
}  // namespace koravel
