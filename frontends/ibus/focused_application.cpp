#include "frontends/ibus/focused_application.h"

#include "platform/linux/desktop/app_identity.h"
#include "platform/linux/desktop/atspi_elements.h"
#include "platform/linux/desktop/atspi_handles.h"

namespace koravel::ibus {

std::string applicationId(int32_t pid, const std::string& accessibleName) {
    if (auto flatpak = flatpakApplicationId(pid)) return *flatpak;
    if (accessibleName.empty()) return {};
    if (auto entry = desktopEntry(accessibleName)) return entry->id;
    if (auto entry = desktopEntryForClass(accessibleName, accessibleName)) return entry->id;
    return accessibleName;
}

std::optional<FocusedApplication> activeApplication() {
    const int status = atspi_init();
    if (status != 0 && status != 1) return std::nullopt;  // 1: already initialized
    auto desktop = atspi::adopt(atspi_get_desktop(0));
    if (!desktop) return std::nullopt;
    for (const atspi::Accessible& application : atspi::children(desktop.get())) {
        bool active = false;
        for (const atspi::Accessible& window : atspi::children(application.get()))
            active = active || atspi::hasState(window.get(), ATSPI_STATE_ACTIVE);
        if (!active) continue;
        atspi::Error error;
        FocusedApplication found;
        found.pid =
            static_cast<int32_t>(atspi_accessible_get_process_id(application.get(), error.out()));
        const std::string name =
            atspi::take(atspi_accessible_get_name(application.get(), error.out()));
        found.toolkit =
            atspi::take(atspi_accessible_get_toolkit_name(application.get(), error.out()));
        found.toolkitVersion =
            atspi::take(atspi_accessible_get_toolkit_version(application.get(), error.out()));
        found.id = applicationId(found.pid, name);
        return found;
    }
    return std::nullopt;
}

}  // namespace koravel::ibus
