#include "main/updater/bundle_info.h"

#include "main/updater/strict_json.h"
#include "main/updater/update_error.h"

namespace koravel {

namespace bundlelayout {

std::string lastComponent(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string parentPath(std::string_view path) {
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::optional<std::string> bundleOfExecutable(std::string_view executablePath) {
    std::string bin = parentPath(executablePath);
    std::string contents = parentPath(bin);
    if (lastComponent(bin) != "bin" || lastComponent(contents) != "Contents") return std::nullopt;
    std::string bundle = parentPath(contents);
    if (bundle == "/" || bundle == "." || lastComponent(executablePath).empty()) {
        return std::nullopt;
    }
    return bundle;
}

}  // namespace bundlelayout

std::optional<BundleInfo> BundleInfo::parse(const Bytes& bytes) {
    nlohmann::json json;
    try {
        json = strictjson::parse(bytes.data(), bytes.size());
    } catch (const UpdateDecodingError&) {
        return std::nullopt;
    }
    if (!json.is_object()) return std::nullopt;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto found = json.find(key);
        if (found == json.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    return BundleInfo{text("CFBundleIdentifier"), text("CFBundleShortVersionString"),
                      text("CFBundleExecutable")};
}

}  // namespace koravel
