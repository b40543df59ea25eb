// Qt before X11: Xlib's macros (Bool, Status) break Qt's headers.
// clang-format off
#include <QAbstractEventDispatcher>
#include "platform/linux/desktop/qt_main_queue.h"
// clang-format on

#include "platform/linux/desktop/linux_platform.h"

#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/linux/desktop/app_identity.h"
#include "platform/linux/desktop/atspi_accessibility.h"
#include "platform/linux/desktop/freedesktop_notifications.h"
#include "platform/linux/desktop/input_method_handover.h"
#include "platform/linux/desktop/secure_input.h"
#include "platform/linux/desktop/x11_connection.h"
#include "platform/linux/desktop/x11_hot_keys.h"
#include "platform/linux/desktop/x11_keyboard_events.h"
#include "platform/linux/desktop/x11_workspace.h"
#include "platform/linux/desktop/xdg_login_items.h"
#include "platform/linux/desktop/xkb_input_sources.h"
#include "platform/linux/hunspell_spell_checker.h"
#include "platform/linux/json_defaults_store.h"
#include "platform/linux/linux_process_environment.h"

namespace koravel {

std::unique_ptr<LinuxDesktop> LinuxDesktop::create(int argc, char** argv) {
    std::unique_ptr<LinuxDesktop> desktop(new LinuxDesktop);
    desktop->process_ = std::make_unique<LinuxProcessEnvironment>(argc, argv);
    desktop->connection_ = x11::MainConnection::open();
    if (!desktop->connection_) {
        desktop->process_->writeErrorLine(
            "[Koravel] No X display (DISPLAY is not set or refused): this backend needs X11");
        return nullptr;
    }
    LinuxDesktop& d = *desktop;
    d.mainQueue_ = std::make_unique<QtMainQueue>();
    d.workspace_ = std::make_unique<X11Workspace>(*d.connection_, *d.mainQueue_);
    d.hotKeys_ = std::make_unique<X11HotKeys>(*d.connection_);
    d.grabs_ =
        std::make_unique<GrabWatcher>(*d.connection_, [&d] { return d.hotKeys_->chordHeld(); });
    d.accessibility_ =
        std::make_unique<AtspiAccessibility>([&d](int32_t pid, const std::string& title) {
            return d.workspace_->raiseWindow(pid, title);
        });
    const char* sessionType = std::getenv("XDG_SESSION_TYPE");
    d.handover_ =
        std::make_unique<InputMethodHandover>(dbus::sessionBus(), sessionType ? sessionType : "");
    d.keyboard_ = std::make_unique<X11KeyboardEvents>(
        *d.connection_, [&d] { return d.secureInput(); },
        [&d] { return d.workspace_->frontmostPid(); });
    d.hotKeys_->setDelivery({[&d] { return d.keyboard_->holdKeyboard(); },
                             [&d](Time time) { return d.keyboard_->pressedSince(time); },
                             [&d] {
                                 auto pid = d.workspace_->frontmostPid();
                                 return !pid || d.accessibility_->focusSettled(*pid);
                             }});
    const char* currentDesktop = std::getenv("XDG_CURRENT_DESKTOP");
    d.inputSources_ = std::make_unique<XkbInputSources>(
        *d.connection_, relockSettleSeconds(currentDesktop ? currentDesktop : ""));
    auto executable = executableOf(getpid());
    d.loginItems_ =
        std::make_unique<XdgLoginItems>(executable ? *executable : std::filesystem::path());
    d.defaults_ = std::make_unique<JsonDefaultsStore>();
    d.spellChecker_ = std::make_unique<HunspellSpellChecker>();
    d.notifications_ = std::make_unique<FreedesktopNotifications>();

    // libatspi's events arrive only through a GLib-based Qt loop.
    auto* dispatcher = QAbstractEventDispatcher::instance();
    bool glibLoop = dispatcher && dispatcher->inherits("QEventDispatcherGlib");
    if (!glibLoop)
        d.process_->writeErrorLine(
            "[Koravel] The Qt event loop does not use GLib (QT_NO_GLIB?): accessibility events "
            "will not arrive");
    d.process_->writeErrorLine(
        "[Koravel] Desktop backend: X11 on " +
        std::string(DisplayString(d.connection_->display())) + " (XRecord keyboard " +
        (d.keyboard_->mayListen() ? "yes" : "no") + ", XTest posting " +
        (d.keyboard_->mayPost() ? "yes" : "no") + "), XKB layouts, AT-SPI accessibility " +
        (d.accessibility_->isTrusted() ? "enabled" : "disabled") + ", XDG autostart");
    return desktop;
}

LinuxDesktop::~LinuxDesktop() = default;

bool LinuxDesktop::secureInput() {
    // Keys the input method handles are not this process's to interpret.
    if (handover_->engineServes()) return true;
    if (grabs_->keyboardGrabbedByOther()) return true;
    auto window = workspace_->frontmostClass();
    if (window && isPasswordPromptClass(window->className, window->instance)) return true;
    auto pid = workspace_->frontmostPid();
    return pid && accessibility_->focusedPasswordField(*pid);
}

Platform LinuxDesktop::platform(UserInterface& userInterface) {
    return Platform{*mainQueue_, *keyboard_,  *accessibility_, *inputSources_,
                    *hotKeys_,   *workspace_, *loginItems_,    userInterface,
                    *process_,   *defaults_,  *spellChecker_,  *notifications_};
}

MainQueue& LinuxDesktop::mainQueue() {
    return *mainQueue_;
}
Workspace& LinuxDesktop::workspace() {
    return *workspace_;
}
ProcessEnvironment& LinuxDesktop::process() {
    return *process_;
}
KeyboardEvents& LinuxDesktop::keyboard() {
    return *keyboard_;
}
Accessibility& LinuxDesktop::accessibility() {
    return *accessibility_;
}

std::optional<std::string> LinuxDesktop::settingsMovedAside() const {
    const auto& aside = defaults_->movedAside();
    return aside ? std::optional<std::string>(aside->string()) : std::nullopt;
}

}  // namespace koravel
