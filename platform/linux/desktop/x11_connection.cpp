// Qt before X11: Xlib's macros (Bool, Status) break Qt's headers.
// clang-format off
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
// clang-format on

#include "platform/linux/desktop/x11_connection.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace koravel::x11 {
namespace {

// Xlib's error handler is process-wide; traps are per display.
std::mutex trapMutex;
std::map<Display*, std::vector<ErrorTrap::Error>*> activeTraps;

int onError(Display* display, XErrorEvent* error) {
    std::lock_guard lock(trapMutex);
    if (auto it = activeTraps.find(display); it != activeTraps.end()) {
        it->second->push_back({error->error_code, error->request_code});
        return 0;
    }
    // The default handler exits the process; an unexpected error only logs.
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "[Koravel] X error: %s (request %d.%d)\n", text, error->request_code,
                 error->minor_code);
    return 0;
}

// A lost connection makes every later call on it fail instead of ending the
// process; the owner notices through its failed calls.
std::mutex lostMutex;
std::vector<Display*> lostDisplays;

void onIOErrorExit(Display* display, void*) {
    std::lock_guard lock(lostMutex);
    lostDisplays.push_back(display);
}

int onIOError(Display* display) {
    std::fprintf(stderr, "[Koravel] X connection lost: %s\n", DisplayString(display));
    return 0;
}

void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(onError);
        XSetIOErrorHandler(onIOError);
    });
}

}  // namespace

bool connectionLost(Display* display) {
    std::lock_guard lock(lostMutex);
    return std::find(lostDisplays.begin(), lostDisplays.end(), display) != lostDisplays.end();
}

void DisplayCloser::operator()(Display* display) const {
    if (!display) return;
    {
        std::lock_guard lock(lostMutex);
        auto it = std::find(lostDisplays.begin(), lostDisplays.end(), display);
        if (it != lostDisplays.end()) {
            lostDisplays.erase(it);
            ::close(ConnectionNumber(display));  // the Display itself is left behind
            return;
        }
    }
    XCloseDisplay(display);
}

DisplayPtr openDisplay() {
    installErrorHandler();
    DisplayPtr display(XOpenDisplay(nullptr));
    if (display) XSetIOErrorExitHandler(display.get(), onIOErrorExit, nullptr);
    return display;
}

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
    installErrorHandler();
    XSync(display_, False);  // earlier errors belong to an enclosing trap or nobody
    std::lock_guard lock(trapMutex);
    auto& slot = activeTraps[display_];
    previous_ = slot;
    slot = &errors_;
}

ErrorTrap::~ErrorTrap() {
    XSync(display_, False);
    std::lock_guard lock(trapMutex);
    if (previous_)
        activeTraps[display_] = previous_;
    else
        activeTraps.erase(display_);
}

const std::vector<ErrorTrap::Error>& ErrorTrap::sync() {
    XSync(display_, False);
    return errors_;
}

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

XID resourceBase(Display* display) {
    return xcb_get_setup(XGetXCBConnection(display))->resource_id_base;
}

std::optional<Property> getProperty(Display* display, Window window, Atom property) {
    // One round trip: through XCB the reply carries its own error (a window
    // that is gone), where an Xlib error trap costs three more.
    xcb_connection_t* connection = XGetXCBConnection(display);
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, xcb_window_t(window), xcb_atom_t(property),
                             XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
            &error),
        &std::free);
    std::free(error);
    if (!reply || reply->type == XCB_NONE) return std::nullopt;
    Property result;
    result.type = reply->type;
    result.format = reply->format;
    const auto* data = static_cast<const unsigned char*>(xcb_get_property_value(reply.get()));
    const auto count =
        size_t(xcb_get_property_value_length(reply.get())) * 8 / std::max<size_t>(reply->format, 8);
    if (reply->format == 8) {
        result.bytes.assign(data, data + count);
    } else if (reply->format == 32) {
        const auto* items = reinterpret_cast<const uint32_t*>(data);
        result.items.assign(items, items + count);
    } else if (reply->format == 16) {
        const auto* items = reinterpret_cast<const uint16_t*>(data);
        result.items.assign(items, items + count);
    }
    return result;
}

std::optional<Window> windowProperty(Display* display, Window window, const char* name) {
    auto property = getProperty(display, window, atom(display, name));
    if (!property || property->format != 32 || property->items.empty()) return std::nullopt;
    return Window(property->items[0]);
}

std::vector<Window> windowListProperty(Display* display, Window window, const char* name) {
    auto property = getProperty(display, window, atom(display, name));
    if (!property || property->format != 32) return {};
    return {property->items.begin(), property->items.end()};
}

std::optional<unsigned long> cardinalProperty(Display* display, Window window, const char* name) {
    auto property = getProperty(display, window, atom(display, name));
    if (!property || property->format != 32 || property->items.empty()) return std::nullopt;
    return property->items[0];
}

std::optional<std::string> stringProperty(Display* display, Window window, const char* name) {
    auto property = getProperty(display, window, atom(display, name));
    if (!property || property->format != 8) return std::nullopt;
    std::string text(property->bytes.begin(), property->bytes.end());
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

std::optional<WindowClass> windowClass(Display* display, Window window) {
    auto property = getProperty(display, window, XA_WM_CLASS);
    if (!property || property->format != 8) return std::nullopt;
    std::string raw(property->bytes.begin(), property->bytes.end());
    auto nul = raw.find('\0');
    WindowClass result;
    result.instance = raw.substr(0, nul);
    if (nul != std::string::npos) {
        std::string rest = raw.substr(nul + 1);
        result.className = rest.substr(0, rest.find('\0'));
    }
    return result;
}

std::unique_ptr<MainConnection> MainConnection::open() {
    auto display = openDisplay();
    if (!display) return nullptr;
    return std::unique_ptr<MainConnection>(new MainConnection(std::move(display)));
}

MainConnection::MainConnection(DisplayPtr display) : display_(std::move(display)) {
    int opcode = 0, eventBase = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(display_.get(), &opcode, &eventBase, &errorBase, &major, &minor))
        xkbEventBase_ = eventBase;
    notifier_ =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display_.get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { dispatchPending(); });
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier_.get(),
                         [this] { dispatchPending(); });
    }
}

MainConnection::~MainConnection() {
    notifier_.reset();
}

uint64_t MainConnection::addHandler(Handler handler) {
    uint64_t id = nextHandler_++;
    handlers_.emplace_back(id, std::move(handler));
    return id;
}

void MainConnection::removeHandler(uint64_t id) {
    std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

void MainConnection::dispatchPending() {
    if (dispatching_) return;  // a handler's own calls read more events: handled by the loop
    dispatching_ = true;
    Display* display = display_.get();
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // A handler may add or remove handlers: look each one up again.
        std::vector<uint64_t> ids;
        for (auto& entry : handlers_)
            ids.push_back(entry.first);
        for (uint64_t id : ids) {
            auto it = std::find_if(handlers_.begin(), handlers_.end(),
                                   [id](const auto& entry) { return entry.first == id; });
            if (it == handlers_.end()) continue;
            Handler handler = it->second;  // may remove itself while running
            handler(event);
        }
    }
    // A dead socket stays readable: stop listening to it.
    if (connectionLost(display)) notifier_->setEnabled(false);
    dispatching_ = false;
}

void MainConnection::selectRootEvents(long mask) {
    rootMask_ |= mask;
    XSelectInput(display_.get(), root(), rootMask_);
    XFlush(display_.get());
}

}  // namespace koravel::x11
