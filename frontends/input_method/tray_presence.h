#pragma once

// Whether Koravel's tray application does the work in this session. On X11 it
// watches every window's keys and text itself (XRecord and AT-SPI), so an
// input method of ours lets every key through while the tray holds its name
// on the session bus: a word is never corrected by both, nor one correction
// undone by the other. On Wayland it is the other way round: the tray stands
// aside for the input method (platform/linux/desktop/input_method_handover.h).
// Each front end watches the name through its framework's own bus and reports
// the owner here; the framework's thread only.

#include <functional>
#include <string>
#include <string_view>

namespace koravel::input_method {

// The tray application's single-instance name (platform/linux/desktop/
// session_instance.h).
inline constexpr const char* kTrayBusName = "local.ardel.Koravel";

class TrayPresence {
  public:
    // Called with the new answer of standsAside() whenever it changes.
    using Changed = std::function<void(bool standsAside)>;

    // `sessionType` is XDG_SESSION_TYPE.
    TrayPresence(std::string_view sessionType, Changed changed);

    // Whether the tray's name is to be watched at all: not on Wayland.
    bool watched() const { return watched_; }
    // The name's owner now; empty when it has none.
    void ownerChanged(std::string_view owner);
    // While the tray serves the session: every key goes on untouched and
    // unseen, and nothing is corrected.
    bool standsAside() const { return aside_; }
    // What the input method's status says after a change.
    static std::string status(bool standsAside);

  private:
    bool watched_;
    bool aside_ = false;
    Changed changed_;
};

}  // namespace koravel::input_method
