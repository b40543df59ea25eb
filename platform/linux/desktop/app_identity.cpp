#include "platform/linux/desktop/app_identity.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

namespace koravel {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::optional<std::string> readText(const std::filesystem::path& path, size_t limit = 1 << 20) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text(limit, '\0');
    file.read(text.data(), std::streamsize(limit));
    text.resize(size_t(file.gcount()));
    return text;
}

// The value of `key` in `group` of an ini-style text (desktop entry, .flatpak-info).
std::optional<std::string> iniValue(const std::string& text, const std::string& group,
                                    const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[" + group + "]";
            continue;
        }
        if (!inGroup) continue;
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string name = line.substr(0, equals);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (name != key) continue;
        std::string value = line.substr(equals + 1);
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }
    return std::nullopt;
}

struct DesktopIndex {
    std::map<std::string, DesktopEntry> byId;           // lowercased id
    std::map<std::string, DesktopEntry> byWindowClass;  // lowercased StartupWMClass
};

std::vector<std::filesystem::path> applicationDirectories() {
    std::vector<std::filesystem::path> dirs;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome)
        dirs.emplace_back(std::filesystem::path(dataHome) / "applications");
    else if (home && *home)
        dirs.emplace_back(std::filesystem::path(home) / ".local/share/applications");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    list += ":/var/lib/flatpak/exports/share";
    size_t start = 0;
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        std::string dir = list.substr(start, colon - start);
        if (!dir.empty()) dirs.emplace_back(std::filesystem::path(dir) / "applications");
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return dirs;
}

const DesktopIndex& desktopIndex() {
    static std::once_flag once;
    static DesktopIndex index;
    std::call_once(once, [] {
        for (const auto& dir : applicationDirectories()) {
            std::error_code error;
            for (auto it = std::filesystem::directory_iterator(dir, error);
                 !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
                const auto& path = it->path();
                if (path.extension() != ".desktop") continue;
                auto text = readText(path, 256 * 1024);
                if (!text) continue;
                DesktopEntry entry{path.stem().string(),
                                   iniValue(*text, "Desktop Entry", "Name").value_or("")};
                // Earlier directories take precedence.
                index.byId.emplace(lower(entry.id), entry);
                if (auto wmClass = iniValue(*text, "Desktop Entry", "StartupWMClass"))
                    index.byWindowClass.emplace(lower(*wmClass), entry);
            }
        }
    });
    return index;
}

}  // namespace

std::optional<std::string> flatpakApplicationIdFromInfo(const std::string& info) {
    auto name = iniValue(info, "Application", "name");
    if (!name || name->empty()) return std::nullopt;
    return name;
}

std::optional<std::string> flatpakApplicationId(pid_t pid) {
    auto info = readText("/proc/" + std::to_string(pid) + "/root/.flatpak-info", 64 * 1024);
    if (!info) return std::nullopt;
    return flatpakApplicationIdFromInfo(*info);
}

std::optional<std::filesystem::path> bundleOfExecutable(const std::filesystem::path& executable) {
    auto bin = executable.parent_path();
    auto contents = bin.parent_path();
    if (bin.filename() != "bin" || contents.filename() != "Contents") return std::nullopt;
    auto bundle = contents.parent_path();
    std::error_code error;
    if (!std::filesystem::is_regular_file(contents / "Info.json", error)) return std::nullopt;
    return bundle;
}

std::optional<std::string> bundleIdentifier(const std::filesystem::path& bundle) {
    auto text = readText(bundle / "Contents/Info.json", 256 * 1024);
    if (!text) return std::nullopt;
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    auto it = json.find("CFBundleIdentifier");
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::filesystem::path> executableOf(pid_t pid) {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error) return std::nullopt;
    // A program replaced on disk while it runs (a package upgrade) reads
    // "<path> (deleted)"; its path is where the new version now lies.
    constexpr std::string_view kDeleted = " (deleted)";
    std::string text = path.string();
    if (text.ends_with(kDeleted)) {
        text.resize(text.size() - kDeleted.size());
        if (std::filesystem::exists(text, error)) return std::filesystem::path(text);
    }
    return path;
}

std::optional<DesktopEntry> desktopEntryForClass(const std::string& className,
                                                 const std::string& instance) {
    const auto& index = desktopIndex();
    for (const auto& name : {className, instance}) {
        if (name.empty()) continue;
        if (auto it = index.byWindowClass.find(lower(name)); it != index.byWindowClass.end())
            return it->second;
    }
    for (const auto& name : {className, instance}) {
        if (name.empty()) continue;
        if (auto it = index.byId.find(lower(name)); it != index.byId.end()) return it->second;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> desktopEntry(const std::string& id) {
    const auto& index = desktopIndex();
    if (auto it = index.byId.find(lower(id)); it != index.byId.end()) return it->second;
    return std::nullopt;
}

}  // namespace koravel
