// The koravel executable in a private session: one copy per session whatever
// the display is called, a second start showing the first copy's window, a
// desktop without a tray and one with a StatusNotifierItem host, and failures
// at startup told by one desktop notification (services of the test's own on
// the private bus).

// gtest before X11: Xlib's None and Bool macros break it.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gio/gio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/desktop/x11_connection.h"
#include "tests/desktop/desktop_session.h"

#ifdef KORAVEL_EXECUTABLE

namespace koravel {
namespace {

using testing::spinUntil;

constexpr const char* kBusName = "local.ardel.Koravel";

std::shared_ptr<GDBusConnection> sessionBus() {
    return std::shared_ptr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr),
                                            [](GDBusConnection* c) {
                                                if (c) g_object_unref(c);
                                            });
}

bool nameOwned(const char* name) {
    auto bus = sessionBus();
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        1000, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// Asks for the name without queueing; whether it is ours now.
bool requestName(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 1000,
        nullptr, nullptr);
    if (!reply) return false;
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    return answer == 1;
}

void releaseName(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", name), nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

// A notification service on the session bus that records what it is told.
class NotificationServer {
  public:
    struct Posted {
        std::string summary;
        std::string body;
    };
    std::vector<Posted> posted;

    NotificationServer() : bus_(sessionBus()) {
        static constexpr const char* xml =
            "<node><interface name='org.freedesktop.Notifications'>"
            "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='as' direction='in'/>"
            "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
            "<arg type='u' direction='out'/></method>"
            "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
            "</interface></node>";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable{&NotificationServer::call, nullptr, nullptr, {}};
        registration_ =
            g_dbus_connection_register_object(bus_.get(), "/org/freedesktop/Notifications",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        owned_ = requestName(bus_.get(), "org.freedesktop.Notifications");
    }
    ~NotificationServer() {
        g_dbus_connection_unregister_object(bus_.get(), registration_);
        releaseName(bus_.get(), "org.freedesktop.Notifications");
    }
    bool owned() const { return owned_; }

  private:
    static void call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, void* self) {
        auto* server = static_cast<NotificationServer*>(self);
        if (std::string(method) == "Notify") {
            const char* summary = nullptr;
            const char* body = nullptr;
            g_variant_get_child(parameters, 3, "&s", &summary);
            g_variant_get_child(parameters, 4, "&s", &body);
            server->posted.push_back({summary, body});
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(u)", guint32(server->posted.size())));
        } else {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", nullptr));
        }
    }

    std::shared_ptr<GDBusConnection> bus_;
    unsigned registration_ = 0;
    bool owned_ = false;
};

// A StatusNotifierItem host as KDE and GNOME's AppIndicator extension offer
// it: the watcher on the session bus, which records the items registered.
class StatusNotifierWatcher {
  public:
    std::vector<std::string> items;

    StatusNotifierWatcher() : bus_(sessionBus()) {
        static constexpr const char* xml =
            "<node><interface name='org.kde.StatusNotifierWatcher'>"
            "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
            "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
            "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
            "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
            "<property name='ProtocolVersion' type='i' access='read'/>"
            "</interface></node>";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable{
            &StatusNotifierWatcher::call, &StatusNotifierWatcher::property, nullptr, {}};
        registration_ =
            g_dbus_connection_register_object(bus_.get(), "/StatusNotifierWatcher",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        owned_ = requestName(bus_.get(), "org.kde.StatusNotifierWatcher");
    }
    ~StatusNotifierWatcher() {
        g_dbus_connection_unregister_object(bus_.get(), registration_);
        releaseName(bus_.get(), "org.kde.StatusNotifierWatcher");
    }
    bool owned() const { return owned_; }

  private:
    static void call(GDBusConnection*, const char* sender, const char*, const char*,
                     const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     void* self) {
        if (std::string(method) == "RegisterStatusNotifierItem") {
            const char* item = nullptr;
            g_variant_get(parameters, "(&s)", &item);
            static_cast<StatusNotifierWatcher*>(self)->items.push_back(std::string(sender) + " " +
                                                                       item);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    static GVariant* property(GDBusConnection*, const char*, const char*, const char*,
                              const char* name, GError**, void*) {
        const std::string which(name);
        if (which == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
        if (which == "ProtocolVersion") return g_variant_new_int32(0);
        return g_variant_new_strv(nullptr, 0);
    }

    std::shared_ptr<GDBusConnection> bus_;
    unsigned registration_ = 0;
    bool owned_ = false;
};

class KoravelSessionTest : public testing::X11SessionTest {
  protected:
    void SetUp() override {
        X11SessionTest::SetUp();
        if (!connection_) return;
        display_ = connection_->display();
    }
    void TearDown() override {
        for (pid_t pid : started_)
            session_->stop(pid);
    }

    // Starts a copy and waits until it owns the program's name on the bus.
    pid_t startFirst(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), KORAVEL_EXECUTABLE);
        const pid_t pid = session_->spawn(arguments);
        started_.push_back(pid);
        EXPECT_TRUE(spinUntil([] { return nameOwned(kBusName); }, 20))
            << "the first copy never claimed the session";
        return pid;
    }

    // The client windows of `pid` that are mapped now, with their window type.
    std::vector<std::pair<Window, std::vector<Window>>> windowsOf(pid_t pid) {
        std::vector<std::pair<Window, std::vector<Window>>> found;
        for (Window window :
             x11::windowListProperty(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST")) {
            if (x11::cardinalProperty(display_, window, "_NET_WM_PID") != (unsigned long)pid)
                continue;
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display_, window, &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            found.emplace_back(window,
                               x11::windowListProperty(display_, window, "_NET_WM_WINDOW_TYPE"));
        }
        return found;
    }
    // Closes the window as its close button does.
    void closeWindow(Window window) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = x11::atom(display_, "WM_PROTOCOLS");
        close.xclient.format = 32;
        close.xclient.data.l[0] = long(x11::atom(display_, "WM_DELETE_WINDOW"));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &close);
        XFlush(display_);
    }
    bool showsWindow(pid_t pid, double seconds = 15) {
        return spinUntil([&] { return !windowsOf(pid).empty(); }, seconds);
    }

    Display* display_ = nullptr;
    std::vector<pid_t> started_;
};

TEST_F(KoravelSessionTest, SecondStartShowsTheFirstCopysWindowWhateverTheDisplaysName) {
    if (!connection_) return;
    const pid_t first = startFirst({"--background"});
    ASSERT_FALSE(windowsOf(first).size()) << "a background start opens no window";
    const std::string display = session_->display();
    // ":N.0" is the same display as ":N"; a background start only stops.
    EXPECT_EQ(
        session_->run({"env", "DISPLAY=" + display + ".0", KORAVEL_EXECUTABLE, "--background"}), 0);
    ::usleep(500 * 1000);
    EXPECT_TRUE(windowsOf(first).empty());
    EXPECT_EQ(session_->run({"env", "DISPLAY=" + display + ".0", KORAVEL_EXECUTABLE}), 0);
    EXPECT_TRUE(showsWindow(first)) << "the running copy shows its settings window";
    EXPECT_EQ(::kill(first, 0), 0) << "the first copy keeps running";
}

TEST_F(KoravelSessionTest, WithoutATrayClosingTheWindowSaysHowToOpenItAgain) {
    if (!connection_) return;
    const pid_t first = startFirst({});
    ASSERT_TRUE(showsWindow(first));
    const Window settings = windowsOf(first).front().first;
    closeWindow(settings);
    const Atom dialog = x11::atom(display_, "_NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_TRUE(spinUntil(
        [&] {
            for (const auto& [window, types] : windowsOf(first))
                if (window != settings &&
                    std::find(types.begin(), types.end(), dialog) != types.end())
                    return true;
            return false;
        },
        15))
        << "an alert says how to open the window again";
}

// Where the desktop hosts StatusNotifierItems (KDE, GNOME with AppIndicator),
// the icon is registered there, and a closed window needs no explanation.
TEST_F(KoravelSessionTest, StatusNotifierHostShowsTheIcon) {
    if (!connection_) return;
    StatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.owned());
    const pid_t first = startFirst({});
    EXPECT_TRUE(spinUntil([&] { return !watcher.items.empty(); }, 15))
        << "the icon was registered with the host";
    ASSERT_TRUE(showsWindow(first));
    const Window settings = windowsOf(first).front().first;
    closeWindow(settings);
    EXPECT_TRUE(spinUntil([&] { return windowsOf(first).empty(); }, 10));
    testing::spinFor(1);
    EXPECT_TRUE(windowsOf(first).empty()) << "no alert: the tray shows the program";
}

TEST_F(KoravelSessionTest, HotKeyTakenAtStartupIsOneNotification) {
    if (!connection_) return;
    NotificationServer server;
    ASSERT_TRUE(server.owned()) << "the private bus had a notification service already";
    // Another client holds Ctrl+Alt+. before Koravel starts.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_period), ControlMask | Mod1Mask,
             DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    startFirst({"--background"});
    EXPECT_TRUE(spinUntil([&] { return !server.posted.empty(); }, 20));
    testing::spinFor(2);  // nothing more comes
    ASSERT_EQ(server.posted.size(), 1u);
    EXPECT_EQ(server.posted[0].summary, "Koravel");
    EXPECT_EQ(server.posted[0].body, "Ctrl+Alt+. занято: исправление символа доступно в меню");
    XCloseDisplay(other);
}

TEST_F(KoravelSessionTest, DamagedSettingsFileSetAsideIsOneNotification) {
    if (!connection_) return;
    NotificationServer server;
    ASSERT_TRUE(server.owned());
    const std::filesystem::path folder = session_->home() / ".config/koravel";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "defaults.json") << "{not json";

    startFirst({"--background"});
    EXPECT_TRUE(spinUntil([&] { return !server.posted.empty(); }, 20));
    testing::spinFor(1);
    ASSERT_EQ(server.posted.size(), 1u);
    EXPECT_TRUE(server.posted[0].body.starts_with("Файл настроек был повреждён и отложен: " +
                                                  (folder / "defaults.json.corrupt-").string()))
        << server.posted[0].body;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove(entry.path());
}

}  // namespace
}  // namespace koravel

#endif
