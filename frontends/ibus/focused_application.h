#pragma once

// Which application has the active window, told by the accessibility bus: on
// Wayland the engine learns nothing of its client but the compositor's name.
// Gives the identifier the per-application modes are keyed by and the toolkit,
// whose version decides what the client's deletions count.

#include <cstdint>
#include <optional>
#include <string>

namespace koravel::ibus {

struct FocusedApplication {
    int32_t pid = 0;
    // A Flatpak id, the id its GApplication owns on the session bus, a
    // desktop-file id or the accessible name; empty when none.
    std::string id;
    std::string toolkit;         // "GTK", "Qt", ...
    std::string toolkitVersion;  // "3.24.38", "4.8.3", ...
};

// Main thread (libatspi runs on the default main context). Absent when the
// accessibility bus is not there or no application has an active window.
std::optional<FocusedApplication> activeApplication();

// The identifier of the application with that accessible name and process.
std::string applicationId(int32_t pid, const std::string& accessibleName);

}  // namespace koravel::ibus
