#pragma once

// One Xlib connection and the helpers every X11 service shares: the
// process-wide error handling with scoped error traps, window properties, and
// the main-thread connection that dispatches its events from the Qt loop.

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace koravel::x11 {

// Closes the connection; one that was lost is only released (Xlib can hang
// closing it).
struct DisplayCloser {
    void operator()(Display* display) const;
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Whether the connection to the server was lost (its calls then do nothing).
bool connectionLost(Display* display);

// Opens a connection to $DISPLAY with an error handler that never exits the
// process; absent when there is no X server.
DisplayPtr openDisplay();

// Memory returned by Xlib (XFree).
struct XFreeDeleter {
    void operator()(void* data) const {
        if (data) XFree(data);
    }
};
template <typename T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

// Collects the protocol errors of one display while it lives. Xlib reports
// errors asynchronously: `sync()` makes the server answer every request made
// so far and returns the errors seen since the trap was made.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    struct Error {
        unsigned char errorCode;
        unsigned char requestCode;
    };
    const std::vector<Error>& sync();
    bool failed() { return !sync().empty(); }

  private:
    Display* display_;
    std::vector<Error> errors_;
    std::vector<Error>* previous_ = nullptr;  // an enclosing trap on the same display
};

Atom atom(Display* display, const char* name);

// The base of the connection's resource ids (what XRecord reports as the
// client's id_base).
XID resourceBase(Display* display);

// A property's raw items (format 8, 16 or 32; 32-bit items are longs in Xlib).
struct Property {
    Atom type = None;
    int format = 0;
    std::vector<unsigned char> bytes;  // format 8
    std::vector<unsigned long> items;  // format 32
};
std::optional<Property> getProperty(Display* display, Window window, Atom property);
std::optional<Window> windowProperty(Display* display, Window window, const char* name);
std::vector<Window> windowListProperty(Display* display, Window window, const char* name);
std::optional<unsigned long> cardinalProperty(Display* display, Window window, const char* name);
std::optional<std::string> stringProperty(Display* display, Window window, const char* name);

// WM_CLASS: instance name and class name.
struct WindowClass {
    std::string instance;
    std::string className;
};
std::optional<WindowClass> windowClass(Display* display, Window window);

// The main-thread connection. Its events are read whenever the socket becomes
// readable and before the Qt loop sleeps (calls such as XSync move events into
// Xlib's queue without waking the socket), and handed to every handler.
class MainConnection {
  public:
    // Needs a running QCoreApplication. Absent when there is no X server.
    static std::unique_ptr<MainConnection> open();
    ~MainConnection();

    Display* display() const { return display_.get(); }
    Window root() const { return DefaultRootWindow(display_.get()); }
    // The XKB event base, or absent without the XKB extension.
    std::optional<int> xkbEventBase() const { return xkbEventBase_; }

    using Handler = std::function<void(const XEvent&)>;
    uint64_t addHandler(Handler handler);
    void removeHandler(uint64_t id);

    // Handles everything already received, then returns.
    void dispatchPending();
    // While a handler runs (the events after its own are not handled yet).
    bool dispatching() const { return dispatching_; }

    // Adds `mask` to the root window's selected events.
    void selectRootEvents(long mask);

  private:
    explicit MainConnection(DisplayPtr display);

    DisplayPtr display_;
    std::optional<int> xkbEventBase_;
    long rootMask_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::pair<uint64_t, Handler>> handlers_;
    uint64_t nextHandler_ = 1;
    bool dispatching_ = false;
};

}  // namespace koravel::x11
