#include <gtest/gtest.h>

#include <functional>

#include "main/updater/bundle_manifest.h"
#include "main/updater/crypto.h"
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

TEST(BundleManifest, TreeStatesTimesSignatureStates) {
    const auto publisher = release::generateKeyPair();
    const auto stranger = release::generateKeyPair();
    const Bytes key = *updatecrypto::base64Decode(publisher.publicKey);
    const Bytes manifest = bundlemanifest::encode(bundleTree());
    auto signatureText = [](const Bytes& signature) {
        std::string text = updatecrypto::base64Encode(signature);
        return Bytes(text.begin(), text.end());
    };

    struct TreeCase {
        const char* name;
        std::function<void(std::vector<TreeEntry>&)> change;
        bool matches;
    };
    const std::vector<TreeCase> trees = {
        {"as signed", [](auto&) {}, true},
        {"extra file", [](auto& t) { t.push_back(file("Contents/extra", 1, 'c')); }, false},
        {"missing file", [](auto& t) { t.erase(t.begin() + 4); }, false},
        {"changed digest", [](auto& t) { t[4].sha256[0] = 'f'; }, false},
        {"changed size", [](auto& t) { t[6].size += 1; }, false},
        {"changed mode", [](auto& t) { t[6].mode = 04755; }, false},
        {"file became a link", [](auto& t) { t[4].kind = TreeEntry::Kind::other; }, false},
        {"signature file is a link", [](auto& t) { t[3].kind = TreeEntry::Kind::other; }, false},
    };
    struct SignatureCase {
        const char* name;
        Bytes signature;
        bool valid;
    };
    const std::vector<SignatureCase> signatures = {
        {"valid", signatureText(release::sign(manifest, publisher.secretKey)), true},
        {"none", {}, false},
        {"other key", signatureText(release::sign(manifest, stranger.secretKey)), false},
        {"malformed", Bytes{'n', 'o', 't', '!'}, false},
        {"of other bytes", signatureText(release::sign(Bytes{'x'}, publisher.secretKey)), false},
    };
    for (const auto& t : trees) {
        for (const auto& s : signatures) {
            auto tree = bundleTree();
            t.change(tree);
            EXPECT_EQ(bundlemanifest::verify(tree, manifest, s.signature, key),
                      t.matches && s.valid)
                << t.name << " / " << s.name;
        }
    }
}

TEST(BundleManifest, DecodeRefusesUnsortedOrRepeatedEntries) {
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    EXPECT_EQ(bundlemanifest::decode(bundlemanifest::encode(bundleTree())).size(), 5u);
    EXPECT_ANY_THROW(bundlemanifest::decode(
        text(R"({"format":1,"entries":[{"path":"b","type":"directory","mode":493},)"
             R"({"path":"a","type":"directory","mode":493}]})")));
    EXPECT_ANY_THROW(bundlemanifest::decode(
        text(R"({"format":1,"entries":[{"path":"a","type":"directory","mode":493},)"
             R"({"path":"a","type":"directory","mode":493}]})")));
    EXPECT_ANY_THROW(bundlemanifest::decode(
        text(R"({"format":1,"entries":[{"path":"a","type":"symlink","mode":511}]})")));
    EXPECT_ANY_THROW(bundlemanifest::decode(text(R"({"format":2,"entries":[]})")));
}

}  // namespace
}  // namespace koravel
