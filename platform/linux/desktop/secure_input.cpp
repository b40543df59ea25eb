#include "platform/linux/desktop/secure_input.h"

#include <algorithm>
#include <cctype>

namespace koravel {

bool isPasswordPromptClass(const std::string& className, const std::string& instance) {
    constexpr const char* kPrompts[] = {"pinentry", "gcr-prompter", "ssh-askpass",
                                        "polkit",   "lxpolkit",     "kdesu"};
    for (std::string name : {className, instance}) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        for (const char* prompt : kPrompts)
            if (name.find(prompt) != std::string::npos) return true;
    }
    return false;
}

GrabWatcher::GrabWatcher(x11::MainConnection& connection, std::function<bool()> ownChordHeld)
    : connection_(connection), ownChordHeld_(std::move(ownChordHeld)) {
    connection_.selectRootEvents(PropertyChangeMask);
    handler_ = connection_.addHandler([this](const XEvent& event) { onEvent(event); });
    watchFocus();
}

GrabWatcher::~GrabWatcher() {
    connection_.removeHandler(handler_);
}

void GrabWatcher::watchFocus() {
    Display* display = connection_.display();
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == PointerRoot || focus == None) focus = connection_.root();
    if (focus == watched_) return;
    x11::ErrorTrap trap(display);  // the window may be gone already
    if (watched_ != None && watched_ != connection_.root())
        XSelectInput(display, watched_, NoEventMask);
    watched_ = focus;
    if (focus != connection_.root()) XSelectInput(display, focus, FocusChangeMask);
    trap.sync();
}

bool GrabWatcher::keyboardGrabbedByOther() {
    connection_.dispatchPending();
    return grabbed_ && !(ownChordHeld_ && ownChordHeld_());
}

void GrabWatcher::onEvent(const XEvent& event) {
    if (event.type == PropertyNotify && event.xproperty.window == connection_.root() &&
        event.xproperty.atom == x11::atom(connection_.display(), "_NET_ACTIVE_WINDOW")) {
        watchFocus();
        return;
    }
    if (event.type != FocusOut && event.type != FocusIn) return;
    if (event.xfocus.window != watched_) return;
    if (event.type == FocusOut && event.xfocus.mode == NotifyGrab) grabbed_ = true;
    if (event.type == FocusIn && event.xfocus.mode == NotifyUngrab) grabbed_ = false;
    // Focus moved on normally: no grab is in the way.
    if (event.type == FocusIn && event.xfocus.mode == NotifyNormal) grabbed_ = false;
    if (event.type == FocusOut && event.xfocus.mode == NotifyNormal) watchFocus();
}

}  // namespace koravel
