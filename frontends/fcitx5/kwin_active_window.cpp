#include "frontends/fcitx5/kwin_active_window.h"

#include <fcitx-utils/dbus/message.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "frontends/fcitx5/fcitx5_bus.h"

namespace koravel::fcitx5 {
namespace {

constexpr const char* kPath = "/org/koravel/Fcitx5Module";
constexpr const char* kInterface = "org.koravel.Fcitx5Module";
constexpr const char* kMethod = "WindowActivated";
constexpr const char* kPluginName = "koravel-active-window";
constexpr uint64_t kTimeout = 5'000'000;  // microseconds

// Reports the active window's desktop file name (its Wayland app id), or its
// window class when it has none, and its process (as text: a script's numbers
// reach D-Bus as doubles); KWin 5 and 6 name the signal and the property
// differently.
constexpr std::string_view kScript = R"(
function report(window) {
    var id = window ? (window.desktopFileName || String(window.resourceClass || "")) : "";
    var pid = window && window.pid > 0 ? String(window.pid) : "0";
    callDBus("org.fcitx.Fcitx5", "/org/koravel/Fcitx5Module", "org.koravel.Fcitx5Module",
             "WindowActivated", id, pid);
}
(workspace.windowActivated || workspace.clientActivated).connect(report);
report(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
)";

// Writes the script into the user's private runtime folder; its path, or
// empty when there is no such folder or the file cannot be written.
std::string writeScript() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return {};
    std::string path = std::string(runtime) + "/koravel-fcitx5-active-window.js";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return {};
    bool written = ::write(fd, kScript.data(), kScript.size()) == ssize_t(kScript.size());
    written = ::close(fd) == 0 && written;
    return written ? path : std::string();
}

}  // namespace

KWinActiveWindow::KWinActiveWindow(fcitx::Instance& instance,
                                   std::function<void(const ActiveWindow&)> changed)
    : changed_(std::move(changed)) {
    bus_ = sessionBus(instance);
    if (!bus_) return;
    watcher_ = std::make_unique<fcitx::dbus::ServiceWatcher>(*bus_);
    kwinWatch_ = watcher_->watchService(
        "org.kde.KWin", [this](const std::string&, const std::string&, const std::string& owner) {
            bool appeared = kwin_.empty() && !owner.empty();
            kwin_ = owner;
            // KWin started after fcitx5, or again.
            if (appeared) loadScript();
        });
    object_ =
        bus_->addObject(kPath, [this](fcitx::dbus::Message& message) { return receive(message); });
}

KWinActiveWindow::~KWinActiveWindow() {
    pending_.reset();
    object_.reset();
    kwinWatch_.reset();
    if (!bus_ || kwin_.empty()) return;
    // The script would go on calling a module that is gone.
    auto unload = bus_->createMethodCall("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                         "unloadScript");
    unload << std::string(kPluginName);
    unload.send();
}

void KWinActiveWindow::loadScript() {
    scriptPath_ = writeScript();
    if (scriptPath_.empty()) return;
    // A script of an earlier run of the module may still be loaded.
    auto unload = bus_->createMethodCall("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                         "unloadScript");
    unload << std::string(kPluginName);
    unload.send();
    auto load = bus_->createMethodCall("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                       "loadScript");
    load << scriptPath_ << std::string(kPluginName);
    pending_ = load.callAsync(kTimeout, [this](fcitx::dbus::Message& reply) {
        if (!reply.isError()) {
            auto start = bus_->createMethodCall("org.kde.KWin", "/Scripting",
                                                "org.kde.kwin.Scripting", "start");
            start.send();
        }
        return true;
    });
}

bool KWinActiveWindow::receive(fcitx::dbus::Message& message) {
    if (message.interface() != kInterface || message.member() != kMethod) return false;
    // Only KWin knows which window is active: anything else could make a
    // field look like another application's.
    if (kwin_.empty() || message.sender() != kwin_ || message.signature() != "ss") {
        auto error = message.createError("org.freedesktop.DBus.Error.AccessDenied",
                                         "only KWin reports the active window");
        error.send();
        return true;
    }
    ActiveWindow window;
    std::string pid;
    message >> window.application >> pid;
    window.pid = std::atoi(pid.c_str());
    active_ = window;
    message.createReply().send();
    changed_(window);
    return true;
}

}  // namespace koravel::fcitx5
