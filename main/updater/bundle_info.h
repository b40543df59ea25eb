#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace koravel {

// The application bundle on Linux: Koravel.app/Contents/Info.json describes
// it and Contents/bin/<CFBundleExecutable> is its program.
namespace bundlelayout {
inline constexpr std::string_view kInfoPath = "Contents/Info.json";
inline constexpr std::string_view kExecutableFolder = "Contents/bin";
inline constexpr std::string_view kManifestPath = "Contents/CodeSignature/manifest";
inline constexpr std::string_view kSignaturePath = "Contents/CodeSignature/signature";
inline constexpr std::int64_t kMaxInfoBytes = 64 * 1024;

// The bundle that holds an executable at <bundle>/Contents/bin/<name>, by
// path text alone; absent when the path has another shape.
std::optional<std::string> bundleOfExecutable(std::string_view executablePath);
// The last component of a path ("" for a path ending in "/").
std::string lastComponent(std::string_view path);
// The path minus its last component ("/" for a top-level entry).
std::string parentPath(std::string_view path);
}  // namespace bundlelayout

// The information dictionary of a bundle. Values that are missing or not text
// are absent.
struct BundleInfo {
    std::optional<std::string> identifier;    // CFBundleIdentifier
    std::optional<std::string> shortVersion;  // CFBundleShortVersionString
    std::optional<std::string> executable;    // CFBundleExecutable

    // Absent when the bytes are not a JSON object.
    static std::optional<BundleInfo> parse(const Bytes& bytes);
};

}  // namespace koravel
