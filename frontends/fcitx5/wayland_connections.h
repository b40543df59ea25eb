#pragma once

// The Wayland connections of fcitx5's wayland addon. fcitx5 sends what a
// module asks of a Wayland client (a deletion, a commit) only when its loop
// next handles that connection's socket; an edit made outside the handling
// of a key would wait for the next key. Flushing the connections sends it at
// once.

#include <fcitx/instance.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

struct wl_display;

namespace koravel::fcitx5 {

class WaylandConnections {
  public:
    // fcitx5's thread. Without the wayland addon (an X11-only fcitx5) there
    // are none.
    explicit WaylandConnections(fcitx::Instance& instance);
    ~WaylandConnections();
    WaylandConnections(const WaylandConnections&) = delete;
    WaylandConnections& operator=(const WaylandConnections&) = delete;

    // Sends everything queued on every connection.
    void flush();

  private:
    // The wayland addon's callback types, as it exports them.
    using Created = std::function<void(const std::string&, wl_display*, fcitx::FocusGroup*)>;
    using Closed = std::function<void(const std::string&, wl_display*)>;

    std::set<wl_display*> displays_;
    std::unique_ptr<fcitx::HandlerTableEntry<Created>> created_;
    std::unique_ptr<fcitx::HandlerTableEntry<Closed>> closed_;
};

}  // namespace koravel::fcitx5
