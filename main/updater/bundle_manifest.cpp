#include "main/updater/bundle_manifest.h"

#include <algorithm>
#include <string>

#include "main/updater/bundle_info.h"
#include "main/updater/crypto.h"
#include "main/updater/strict_json.h"
#include "main/updater/update_error.h"

namespace koravel::bundlemanifest {

namespace {

bool signatureFile(const std::string& path) {
    return path == bundlelayout::kManifestPath || path == bundlelayout::kSignaturePath;
}

}  // namespace

std::vector<TreeEntry> coveredEntries(const std::vector<TreeEntry>& tree) {
    std::vector<TreeEntry> out;
    for (const auto& entry : tree) {
        if (!signatureFile(entry.path)) out.push_back(entry);
    }
    std::sort(out.begin(), out.end(),
              [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
    return out;
}

BundleTree listBundle(Directory& parent, const std::string& name) {
    return {parent.permissions(name), parent.listTree(name)};
}

Bytes encode(const BundleTree& bundle) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : coveredEntries(bundle.entries)) {
        nlohmann::json item;
        item["path"] = entry.path;
        item["mode"] = entry.mode;
        if (entry.kind == TreeEntry::Kind::file) {
            item["type"] = "file";
            item["size"] = entry.size;
            item["sha256"] = entry.sha256;
        } else if (entry.kind == TreeEntry::Kind::directory) {
            item["type"] = "directory";
        } else {
            item["type"] = "other";
        }
        list.push_back(item);
    }
    nlohmann::json document{{"format", 2}, {"mode", bundle.mode}, {"entries", list}};
    std::string text = document.dump(1) + "\n";
    return Bytes(text.begin(), text.end());
}

namespace {

std::uint32_t modeOf(const nlohmann::json& object) {
    std::int64_t mode = strictjson::integer(object, "mode");
    if (mode < 0 || mode > 07777) throw UpdateDecodingError("dataCorrupted: mode");
    return static_cast<std::uint32_t>(mode);
}

}  // namespace

BundleTree decode(const Bytes& manifest) {
    auto json = strictjson::parse(manifest.data(), manifest.size());
    if (!json.is_object() || strictjson::integer(json, "format") != 2) {
        throw UpdateDecodingError("dataCorrupted: unknown manifest format");
    }
    BundleTree bundle;
    bundle.mode = modeOf(json);
    const auto& list = strictjson::member(json, "entries");
    if (!list.is_array()) throw UpdateDecodingError("typeMismatch(array, \"entries\")");
    std::vector<TreeEntry>& out = bundle.entries;
    for (const auto& item : list) {
        TreeEntry entry;
        entry.path = strictjson::string(item, "path");
        entry.mode = modeOf(item);
        std::string type = strictjson::string(item, "type");
        if (type == "file") {
            entry.kind = TreeEntry::Kind::file;
            entry.size = strictjson::integer(item, "size");
            entry.sha256 = strictjson::string(item, "sha256");
        } else if (type == "directory") {
            entry.kind = TreeEntry::Kind::directory;
        } else {
            throw UpdateDecodingError("dataCorrupted: entry type " + type);
        }
        if (!out.empty() && !(out.back().path < entry.path)) {
            throw UpdateDecodingError("dataCorrupted: entries not sorted or repeated");
        }
        out.push_back(std::move(entry));
    }
    return bundle;
}

Bytes signedBytes(const Bytes& manifest) {
    Bytes bytes(kSigningContext.size() + manifest.size());
    std::copy(kSigningContext.begin(), kSigningContext.end(), bytes.begin());
    std::copy(manifest.begin(), manifest.end(), bytes.begin() + kSigningContext.size());
    return bytes;
}

bool verify(const BundleTree& bundle, const Bytes& manifest, const Bytes& signatureText,
            const Bytes& publicKey) {
    auto signature =
        updatecrypto::base64Decode(std::string(signatureText.begin(), signatureText.end()));
    const Bytes message = signedBytes(manifest);
    if (!signature ||
        !updatecrypto::verifySignature(*signature, message.data(), message.size(), publicKey)) {
        return false;
    }
    BundleTree listed;
    try {
        listed = decode(manifest);
    } catch (const UpdateDecodingError&) {
        return false;
    }
    // The two signature files must themselves be plain files.
    for (const auto& entry : bundle.entries) {
        if (signatureFile(entry.path) && entry.kind != TreeEntry::Kind::file) return false;
    }
    return BundleTree{bundle.mode, coveredEntries(bundle.entries)} == listed;
}

}  // namespace koravel::bundlemanifest
