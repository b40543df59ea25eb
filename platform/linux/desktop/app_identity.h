#pragma once

// What stands in for a bundle identifier on Linux: a Flatpak application id,
// the toolkit's application id, the identifier in a Koravel-style bundle's
// Contents/Info.json, or the desktop file that names the window's class.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace koravel {

// The `name` of the [Application] group in /proc/<pid>/root/.flatpak-info.
std::optional<std::string> flatpakApplicationId(pid_t pid);
// The same from the text of a .flatpak-info file.
std::optional<std::string> flatpakApplicationIdFromInfo(const std::string& info);

// The bundle whose Contents/bin holds `executable` ("…/Koravel.app"), when its
// Contents/Info.json exists.
std::optional<std::filesystem::path> bundleOfExecutable(const std::filesystem::path& executable);
// CFBundleIdentifier of a bundle's Contents/Info.json.
std::optional<std::string> bundleIdentifier(const std::filesystem::path& bundle);
// The process's executable (/proc/<pid>/exe); for one replaced on disk
// while it runs, the path of its replacement.
std::optional<std::filesystem::path> executableOf(pid_t pid);

struct DesktopEntry {
    std::string id;    // the file name without ".desktop": "org.gnome.Terminal"
    std::string name;  // Name=
};
// The desktop entry for a window class: the one whose StartupWMClass equals
// the class or instance, else the one whose file name does (case-insensitive).
// Reads the XDG data directories once.
std::optional<DesktopEntry> desktopEntryForClass(const std::string& className,
                                                 const std::string& instance);
// The entry with that id (file name without ".desktop").
std::optional<DesktopEntry> desktopEntry(const std::string& id);

}  // namespace koravel
