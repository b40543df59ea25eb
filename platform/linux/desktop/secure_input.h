#pragma once

// Secure keyboard entry as X11 has it: another client grabbing the keyboard
// (password prompts, open menus), or a password prompt or field in front.
// Watched passively: the focused window is told FocusOut(NotifyGrab) when a
// grab starts and FocusIn(NotifyUngrab) when it ends.

#include <functional>
#include <optional>
#include <string>

#include "platform/linux/desktop/x11_connection.h"

namespace koravel {

// Whether a window class belongs to a password prompt (pinentry, gcr-prompter,
// ssh-askpass, polkit agents).
bool isPasswordPromptClass(const std::string& className, const std::string& instance);

class GrabWatcher {
  public:
    // `ownChordHeld` tells when the grab is our own hot key's.
    GrabWatcher(x11::MainConnection& connection, std::function<bool()> ownChordHeld);
    ~GrabWatcher();

    // True while a client other than us holds a keyboard grab.
    bool keyboardGrabbedByOther();

  private:
    void watchFocus();
    void onEvent(const XEvent& event);

    x11::MainConnection& connection_;
    std::function<bool()> ownChordHeld_;
    uint64_t handler_ = 0;
    Window watched_ = None;
    bool grabbed_ = false;
};

}  // namespace koravel
