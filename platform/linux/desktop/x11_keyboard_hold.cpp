#include "platform/linux/desktop/x11_keyboard_hold.h"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <string_view>

namespace koravel {
namespace {

// How long a hold waits for the tap to report its fence: the tap's data
// connection is read at once, so this is only reached when the tap is stuck.
constexpr auto kFenceTimeout = std::chrono::milliseconds(50);

bool isXTestDevice(std::string_view name) {
    return name.ends_with("XTEST keyboard");
}

}  // namespace

class X11KeyboardHolder::Hold final : public KeyboardHold {
  public:
    explicit Hold(X11KeyboardHolder& holder) : holder_(holder), alive_(holder.alive_) {
        holder_.begin();
    }
    ~Hold() override {
        if (alive_.lock()) holder_.end();
    }

  private:
    X11KeyboardHolder& holder_;
    std::weak_ptr<int> alive_;
};

X11KeyboardHolder::X11KeyboardHolder(std::shared_ptr<KeyboardShared> shared)
    : shared_(std::move(shared)), display_(x11::openDisplay()) {
    if (!display_) return;
    Display* display = display_.get();
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XQueryExtension(display, "XInputExtension", &xiOpcode_, &event, &error)) return;
    major = 2;
    minor = 0;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2) return;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) return;
    // Replays go on while another client grabs the server.
    XTestGrabControl(display, True);
    shared_->holdBase = x11::resourceBase(display);
    available_ = true;
}

X11KeyboardHolder::~X11KeyboardHolder() {
    if (depth_ > 0) {
        depth_ = 1;
        end();
    }
    for (auto& [id, handle] : devices_)
        XCloseDevice(display_.get(), handle);
}

std::unique_ptr<KeyboardHold> X11KeyboardHolder::hold() {
    if (!available_) return nullptr;
    return std::make_unique<Hold>(*this);
}

void X11KeyboardHolder::begin() {
    if (depth_++ > 0) return;
    grabKeyboards();
    awaitFence();
}

void X11KeyboardHolder::grabKeyboards() {
    Display* display = display_.get();
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &count);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XISetMask(bits, XI_KeyRelease);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& device = info[i];
        if (device.use != XISlaveKeyboard || !device.enabled || isXTestDevice(device.name))
            continue;
        releaseChordModifiers(device.deviceid);
        XIEventMask mask{device.deviceid, int(sizeof bits), bits};
        if (XIGrabDevice(display, device.deviceid, DefaultRootWindow(display), CurrentTime, None,
                         GrabModeAsync, GrabModeAsync, False, &mask) == Success)
            grabbed_.push_back(device.deviceid);
    }
    if (info) XIFreeDeviceInfo(info);
}

std::vector<unsigned> X11KeyboardHolder::keysDown(int id) {
    std::vector<unsigned> down;
    XDevice* keyboard = device(id);
    XDeviceState* state = keyboard ? XQueryDeviceState(display_.get(), keyboard) : nullptr;
    if (!state) return down;
    const XInputClass* input = state->data;
    for (int i = 0; i < state->num_classes; ++i) {
        if (input->c_class == KeyClass) {
            const auto* keys = reinterpret_cast<const XKeyState*>(input);
            for (unsigned keycode = 0; keycode < 256 && keycode / 8 < sizeof keys->keys; ++keycode)
                if (keys->keys[keycode / 8] & (1 << (keycode % 8))) down.push_back(keycode);
        }
        input = reinterpret_cast<const XInputClass*>(reinterpret_cast<const char*>(input) +
                                                     input->length);
    }
    XFreeDeviceState(state);
    return down;
}

void X11KeyboardHolder::releaseChordModifiers(int id) {
    constexpr KeySym kChordModifiers[] = {XK_Control_L, XK_Control_R, XK_Alt_L,
                                          XK_Alt_R,     XK_Super_L,   XK_Super_R,
                                          XK_Meta_L,    XK_Meta_R,    XK_ISO_Level3_Shift};
    Display* display = display_.get();
    std::vector<unsigned> down = keysDown(id);
    for (KeySym keysym : kChordModifiers) {
        unsigned keycode = XKeysymToKeycode(display, keysym);
        if (keycode == 0 || std::find(down.begin(), down.end(), keycode) == down.end()) continue;
        XTestFakeDeviceKeyEvent(display, device(id), keycode, False, nullptr, 0, CurrentTime);
        letGo_.emplace_back(id, keycode);
    }
}

void X11KeyboardHolder::awaitFence() {
    if (shared_->deliveringTaps.load() <= 0) return;
    XNoOp(display_.get());
    // A round trip, not a flush: the server passes recorded requests on to the
    // tap when it next flushes its output, which a reply makes it do.
    XSync(display_.get(), False);
    shared_->fence.wait(++fencesSent_, kFenceTimeout);
}

void X11KeyboardHolder::end() {
    if (depth_ == 0 || --depth_ > 0) return;
    Display* display = display_.get();
    std::vector<Key> keys;
    // No client's request (another program's XTest keys, say) comes between
    // the keys kept and their replay.
    XGrabServer(display);
    XSync(display, False);
    collect(keys);
    for (int id : grabbed_)
        XIUngrabDevice(display, id, CurrentTime);
    grabbed_.clear();
    XSync(display, False);
    collect(keys);
    replay(keys);
    letGo_.clear();
    XUngrabServer(display);
    XSync(display, False);
}

void X11KeyboardHolder::collect(std::vector<Key>& keys) {
    Display* display = display_.get();
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != xiOpcode_ ||
            !XGetEventData(display, &cookie))
            continue;
        if (cookie.evtype == XI_KeyPress || cookie.evtype == XI_KeyRelease) {
            const auto* key = static_cast<const XIDeviceEvent*>(cookie.data);
            keys.push_back({key->sourceid, unsigned(key->detail), cookie.evtype == XI_KeyPress});
        }
        XFreeEventData(display, &cookie);
    }
}

void X11KeyboardHolder::replay(const std::vector<Key>& keys) {
    Display* display = display_.get();
    // What each keyboard holds down now: a key pressed during the hold and
    // still down is down on its keyboard already, and pressing it again would
    // be a repeat that the master does not take as a press.
    std::map<int, std::vector<unsigned>> down;
    for (const Key& key : keys)
        if (!down.contains(key.device)) down[key.device] = keysDown(key.device);
    std::vector<std::pair<int, unsigned>> pressed;  // during this hold
    for (const Key& key : keys) {
        XDevice* source = device(key.device);
        auto fake = [&](bool press) {
            if (source)
                XTestFakeDeviceKeyEvent(display, source, key.keycode, press, nullptr, 0,
                                        CurrentTime);
            else
                XTestFakeKeyEvent(display, key.keycode, press, CurrentTime);
        };
        auto entry = std::pair{key.device, key.keycode};
        auto wasPressed = std::find(pressed.begin(), pressed.end(), entry);
        if (key.press) {
            if (wasPressed == pressed.end()) {
                pressed.push_back(entry);
                std::vector<unsigned>& held = down[key.device];
                if (auto it = std::find(held.begin(), held.end(), key.keycode); it != held.end()) {
                    held.erase(it);
                    fake(false);
                }
            }
        } else if (wasPressed != pressed.end()) {
            pressed.erase(wasPressed);
        } else if (auto released = std::find(letGo_.begin(), letGo_.end(), entry);
                   released != letGo_.end()) {
            letGo_.erase(released);  // let go at the start already
            continue;
        } else {
            // Down since before the hold: the keyboard let it go already, so a
            // release alone would be dropped and the master would keep it down.
            fake(true);
        }
        fake(key.press);
    }
}

XDevice* X11KeyboardHolder::device(int id) {
    if (auto it = devices_.find(id); it != devices_.end()) return it->second;
    x11::ErrorTrap trap(display_.get());
    XDevice* handle = XOpenDevice(display_.get(), XID(id));
    if (!trap.sync().empty()) handle = nullptr;
    if (handle) devices_[id] = handle;
    return handle;
}

}  // namespace koravel
