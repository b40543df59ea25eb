#pragma once

// The real Linux desktop (X11, AT-SPI, XKB, XDG, hunspell, the JSON defaults
// file) as one Platform for the koravel executable.

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace koravel {

class AtspiAccessibility;
class JsonDefaultsStore;
class FreedesktopNotifications;
class GrabWatcher;
class InputMethodHandover;
class X11HotKeys;
class X11KeyboardEvents;
class X11Workspace;
class XkbInputSources;
class XdgLoginItems;
class QtMainQueue;
class LinuxProcessEnvironment;
namespace x11 {
class MainConnection;
}

class LinuxDesktop {
  public:
    // Needs a QCoreApplication (a QApplication for the user interface) on the
    // calling thread, which becomes the main thread. Writes one line naming the
    // backend to standard error; absent (with a line saying why) without an X
    // display.
    static std::unique_ptr<LinuxDesktop> create(int argc, char** argv);
    ~LinuxDesktop();

    // Every service, with the user interface made by the caller.
    Platform platform(UserInterface& userInterface);

    MainQueue& mainQueue();
    Workspace& workspace();
    ProcessEnvironment& process();
    KeyboardEvents& keyboard();
    Accessibility& accessibility();
    // Where an unusable settings file was moved at startup; absent if none was.
    std::optional<std::string> settingsMovedAside() const;

    // True while another program protects its keyboard input: a keyboard grab
    // held by another client, a password prompt in front, or a focused
    // password field; also while Koravel's input method serves the session's
    // fields (Wayland), so that the keys it handles are not handled twice.
    bool secureInput();

  private:
    LinuxDesktop() = default;

    std::unique_ptr<LinuxProcessEnvironment> process_;
    std::unique_ptr<QtMainQueue> mainQueue_;
    std::unique_ptr<x11::MainConnection> connection_;
    std::unique_ptr<X11Workspace> workspace_;
    std::unique_ptr<X11HotKeys> hotKeys_;
    std::unique_ptr<GrabWatcher> grabs_;
    std::unique_ptr<InputMethodHandover> handover_;
    std::unique_ptr<AtspiAccessibility> accessibility_;
    std::unique_ptr<X11KeyboardEvents> keyboard_;
    std::unique_ptr<XkbInputSources> inputSources_;
    std::unique_ptr<XdgLoginItems> loginItems_;
    std::unique_ptr<JsonDefaultsStore> defaults_;
    std::unique_ptr<SpellChecker> spellChecker_;
    std::unique_ptr<FreedesktopNotifications> notifications_;
};

}  // namespace koravel
