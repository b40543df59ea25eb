#pragma once

// Holding the user's keyboard on X11 while a correction writes.
//
// Every physical keyboard (each XInput 2 slave keyboard but the XTest ones) is
// grabbed on a connection of our own. A grabbed slave stops feeding its master
// until the grab ends, so its keys reach no application, and the master sees
// no grab: the focused window gets no FocusOut and the toolkits keep their
// accessible focus (a grab of the master keyboard would make GTK drop it).
// When the last hold ends, the kept keys are typed again through XTest on the
// keyboard each came from, in order, under a server grab so that nothing a
// client sends meanwhile overtakes them.
//
// A key held down when its keyboard is grabbed stays down on the master until
// that keyboard sends its release, which the grab keeps. So Control, Alt and
// Super (a hot key's modifiers, which would turn typed text into commands) are
// let go through their keyboard right before the grab, and their release
// during the hold is dropped; any other key that was down and let go during
// the hold is pressed and let go again at the end.
//
// The fence: once the grabs are on, a NoOperation request goes out on the same
// connection; the tap reports it after every event the server processed before
// (x11_record_tap.h), so those have been passed on when the hold is returned.

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/keyboard_events.h"
#include "platform/linux/desktop/x11_connection.h"
#include "platform/linux/desktop/x11_record_tap.h"

namespace koravel {

class X11KeyboardHolder {
  public:
    explicit X11KeyboardHolder(std::shared_ptr<KeyboardShared> shared);
    ~X11KeyboardHolder();
    X11KeyboardHolder(const X11KeyboardHolder&) = delete;
    X11KeyboardHolder& operator=(const X11KeyboardHolder&) = delete;

    // A hold; null when the server cannot hold and replay (no XInput 2 or
    // XTest).
    std::unique_ptr<KeyboardHold> hold();

  private:
    class Hold;
    struct Key {
        int device;
        unsigned keycode;
        bool press;
    };

    void begin();
    void end();
    void grabKeyboards();
    void releaseChordModifiers(int device);
    std::vector<unsigned> keysDown(int device);
    void awaitFence();
    void collect(std::vector<Key>& keys);
    void replay(const std::vector<Key>& keys);
    XDevice* device(int id);

    std::shared_ptr<KeyboardShared> shared_;
    x11::DisplayPtr display_;
    int xiOpcode_ = -1;
    bool available_ = false;
    int depth_ = 0;
    std::vector<int> grabbed_;
    std::vector<std::pair<int, unsigned>> letGo_;  // (keyboard, keycode) released at the start
    std::map<int, XDevice*> devices_;              // XI 1 handles of the keyboards, for XTest
    uint64_t fencesSent_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // holds that outlive it do nothing
};

}  // namespace koravel
