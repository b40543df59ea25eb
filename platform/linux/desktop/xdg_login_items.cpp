#include "platform/linux/desktop/xdg_login_items.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace koravel {
namespace {

constexpr const char* kEntryName = "koravel.desktop";

bool writeAtomically(const std::filesystem::path& path, const std::string& content) {
    std::string temporary = path.string() + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n <= 0) break;
        written += size_t(n);
    }
    bool ok = written == content.size() && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}

}  // namespace

std::optional<std::filesystem::path> autostartDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/') return std::filesystem::path(config) / "autostart";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".config/autostart";
    return std::nullopt;
}

std::string quoteExecArgument(const std::string& argument) {
    bool plain = !argument.empty() &&
                 argument.find_first_of(" \t\n\r\"'\\><~|&;$*?#()`%") == std::string::npos;
    if (plain) return argument;
    // The Exec rule first: in double quotes, ", `, $ and \ take a backslash.
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // Then the rules of every string value, which readers undo first: each
    // backslash doubled, control characters escaped, and % doubled as the
    // field codes require.
    std::string escaped;
    for (char c : quoted) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '%':
                escaped += "%%";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

XdgLoginItems::XdgLoginItems(std::filesystem::path executable)
    : executable_(std::move(executable)) {}

std::optional<std::filesystem::path> XdgLoginItems::entryPath() const {
    auto directory = autostartDirectory();
    if (!directory) return std::nullopt;
    return *directory / kEntryName;
}

LoginItemStatus XdgLoginItems::status() {
    auto path = entryPath();
    if (!path) return LoginItemStatus::notFound;
    std::ifstream file(*path);
    if (!file) return LoginItemStatus::notRegistered;
    std::string line;
    bool hidden = false, disabled = false;
    while (std::getline(file, line)) {
        if (line == "Hidden=true") hidden = true;
        if (line == "X-GNOME-Autostart-enabled=false") disabled = true;
    }
    return hidden || disabled ? LoginItemStatus::notRegistered : LoginItemStatus::enabled;
}

bool XdgLoginItems::registerMainApp() {
    auto path = entryPath();
    if (!path || executable_.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) return false;
    std::ostringstream entry;
    entry << "[Desktop Entry]\n"
          << "Type=Application\n"
          << "Name=Koravel\n"
          << "Comment=Fixes text typed in the wrong keyboard layout\n"
          << "Exec=" << quoteExecArgument(executable_.string()) << " --background\n"
          << "Terminal=false\n"
          << "NoDisplay=true\n"
          << "X-GNOME-Autostart-enabled=true\n";
    return writeAtomically(*path, entry.str());
}

bool XdgLoginItems::unregisterMainApp() {
    auto path = entryPath();
    if (!path) return false;
    std::error_code error;
    std::filesystem::remove(*path, error);
    return !error;
}

}  // namespace koravel
