#include "tests/wayland/fcitx5_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "platform/linux/json_defaults_store.h"
#include "tests/support/child_processes.h"

namespace koravel::testing {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* const kWaylandSocket = "koravel-wayland";

// Polls `ready` every 20 ms; false when the time is up or `owner` (when
// given) has exited.
bool waitWhileAlive(double seconds, pid_t owner, const std::function<bool()>& ready) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (owner > 0 && waitForExit(owner, 0)) return false;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void writeText(const fs::path& path, const std::string& text, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    if (executable) fs::permissions(path, fs::perms::owner_all);
}

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Bus = std::unique_ptr<GDBusConnection, ObjectUnref>;

Bus connect() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) return nullptr;
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    return Bus(bus);
}

// The reply of a call, or null.
GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
               const char* method, GVariant* parameters) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, name, path, interface, method, parameters, nullptr,
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
    g_clear_error(&error);
    return reply;
}

// Keys through KWin's fake-input protocol: our client, fed commands on a pipe.
class FakeInputKeyboard final : public TestKeyboard {
  public:
    FakeInputKeyboard(pid_t pid, int commands, int answers)
        : pid_(pid), commands_(commands), answers_(answers) {}
    ~FakeInputKeyboard() override {
        close(commands_);
        close(answers_);
        terminate(pid_);
    }

    bool key(unsigned code, bool pressed) override {
        return send("key " + std::to_string(code) + (pressed ? " 1\n" : " 0\n"));
    }
    bool sync() override { return send("sync\n") && readLine(answers_, 5) == "ok"; }

  private:
    bool send(const std::string& command) {
        return write(commands_, command.data(), command.size()) == ssize_t(command.size());
    }

    pid_t pid_;
    int commands_, answers_;
};

// Keys through XTest on a connection of its own.
class XTestKeyboard final : public TestKeyboard {
  public:
    explicit XTestKeyboard(Display* display) : display_(display) {}
    ~XTestKeyboard() override { XCloseDisplay(display_); }

    bool key(unsigned code, bool pressed) override {
        // X keycodes are evdev codes plus 8.
        bool sent = XTestFakeKeyEvent(display_, code + 8, pressed, CurrentTime);
        XFlush(display_);
        return sent;
    }
    bool sync() override { return XSync(display_, False); }

  private:
    Display* display_;
};

}  // namespace

bool TestKeyboard::type(const std::string& text) {
    // The US layout's main block: unshifted and shifted character of each key.
    static const std::map<char, std::pair<unsigned, bool>> table = [] {
        std::map<char, std::pair<unsigned, bool>> keys;
        const std::pair<const char*, unsigned> rows[] = {
            {"1234567890-=", 2}, {"qwertyuiop[]", 16}, {"asdfghjkl;'", 30}, {"zxcvbnm,./", 44}};
        const std::pair<const char*, unsigned> shiftedRows[] = {
            {"!@#$%^&*()_+", 2}, {"QWERTYUIOP{}", 16}, {"ASDFGHJKL:\"", 30}, {"ZXCVBNM<>?", 44}};
        for (auto [row, first] : rows)
            for (unsigned i = 0; row[i]; ++i)
                keys[row[i]] = {first + i, false};
        for (auto [row, first] : shiftedRows)
            for (unsigned i = 0; row[i]; ++i)
                keys[row[i]] = {first + i, true};
        keys['`'] = {41, false};
        keys['~'] = {41, true};
        keys[' '] = {keys::kSpace, false};
        return keys;
    }();
    for (char c : text) {
        auto found = table.find(c);
        if (found == table.end()) return false;
        auto [code, shifted] = found->second;
        bool typed = shifted ? chord({keys::kRightShift}, code) : tap(code);
        if (!typed || !sync()) return false;
        // As a fast typist: fcitx5 commits letters of a layout it produces
        // itself but hands keys such as Space back to the compositor, and
        // the two paths to the client may overtake each other within a few
        // milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

bool TestKeyboard::doubleShift() {
    return tap(keys::kLeftShift) && tap(keys::kLeftShift) && sync();
}

bool TestKeyboard::chord(const std::vector<unsigned>& modifiers, unsigned code) {
    for (unsigned modifier : modifiers)
        if (!key(modifier, true)) return false;
    bool tapped = tap(code);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        if (!key(*it, false)) return false;
    return tapped && sync();
}

std::unique_ptr<Fcitx5Session> Fcitx5Session::start(DisplayServer server, std::string& missing,
                                                    std::string& failure,
                                                    const StoredSettings& settings) {
    std::vector<std::string> needed = {"fcitx5", "dbus-daemon"};
    needed.push_back(server == DisplayServer::wayland ? "kwin_wayland" : "Xvfb");
    for (const auto& program : needed)
        if (!findProgramOnPath(program)) {
            missing = program + " is not installed";
            return nullptr;
        }
    std::unique_ptr<Fcitx5Session> session(new Fcitx5Session);
    if (!session->start(server, failure, settings)) return nullptr;
    return session;
}

bool Fcitx5Session::start(DisplayServer server, std::string& failure,
                          const StoredSettings& settings) {
    server_ = server;
    char pattern[] = "/tmp/koravel-fcitx5-XXXXXX";
    if (!mkdtemp(pattern)) {
        failure = "no temporary folder";
        return false;
    }
    root_ = pattern;
    fs::path home = root_ / "home", runtime = root_ / "runtime";
    fs::create_directories(home / ".config");
    fs::create_directories(home / ".local/share");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The module's addon file and library come from the build tree, the
    // rest of fcitx5 from the system.
    std::string dataDirs = (root_ / "share").string() + ":" KORAVEL_FCITX5_ADDON_DATA_DIR
                                                        ":/usr/local/share:/usr/share";
    setenv("XDG_DATA_DIRS", dataDirs.c_str(), 1);
    setenv("FCITX_ADDON_DIRS", KORAVEL_FCITX5_ADDON_LIB_DIR ":" KORAVEL_FCITX5_SYSTEM_ADDON_DIR, 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("GIO_USE_VFS", "local", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("SESSION_MANAGER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    writeFcitx5Profile();
    changeSettings(settings);
    if (!startBus(failure)) return false;
    return server == DisplayServer::wayland ? startWayland(failure) : startX11(failure);
}

void Fcitx5Session::changeSettings(const StoredSettings& settings) {
    if (!settings) return;
    JsonDefaultsStore defaults(root_ / "home/.config/koravel");
    settings(defaults);
}

void Fcitx5Session::writeFcitx5Profile() {
    writeText(root_ / "home/.config/fcitx5/profile",
              "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=keyboard-us\n\n"
              "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
              "[Groups/0/Items/1]\nName=keyboard-ru\nLayout=\n\n"
              "[GroupOrder]\n0=Default\n");
}

bool Fcitx5Session::startBus(std::string& failure) {
    std::optional<std::string> address;
    pid_t bus = spawnReporting(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}",
         "--address=unix:dir=" + (root_ / "runtime").string()},
        10, address);
    if (bus > 0) services_.push_back(bus);
    if (!address) {
        failure = "the session bus did not start";
        return false;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    return true;
}

// A wrapper that starts fcitx5 with the addons a test needs, its log in the
// session's folder.
static std::string fcitx5Command(const fs::path& root, const std::string& addons) {
    fs::path wrapper = root / "bin/fcitx5-session";
    writeText(wrapper,
              "#!/bin/sh\nexec fcitx5 --disable=all --enable=" + addons +
                  ",keyboard,dbus,dbusfrontend,koravel >'" + (root / "fcitx5.log").string() +
                  "' 2>&1\n",
              true);
    return wrapper.string();
}

bool Fcitx5Session::startWayland(std::string& failure) {
    // The installed binary carries a file capability, which a container's
    // root may not gain; a plain copy has none. KWin finds its platform
    // plugin by its own name, so the copy keeps it.
    fs::path kwin = root_ / "bin/kwin_wayland";
    fs::create_directories(kwin.parent_path());
    std::error_code error;
    fs::copy_file(*findProgramOnPath("kwin_wayland"), kwin, error);
    if (error) {
        failure = "kwin_wayland could not be copied: " + error.message();
        return false;
    }
    // KWin grants its fake-input protocol to the client whose desktop file
    // asks for it.
    writeText(root_ / "share/applications/koravel-test-fake-input.desktop",
              "[Desktop Entry]\nType=Application\nName=Koravel test "
              "keyboard\nExec=" KORAVEL_FAKE_INPUT_CLIENT
              "\nNoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n");
    std::string im = fcitx5Command(root_, "wayland,waylandim");
    pid_t compositor = spawnProgram({kwin.string(), "--virtual", "--socket", kWaylandSocket,
                                     "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities",
                                     "--width", "1024", "--height", "768", "--inputmethod", im});
    if (compositor <= 0) {
        failure = "kwin_wayland did not start";
        return false;
    }
    services_.push_back(compositor);
    if (!waitForFcitx5(compositor, failure)) return false;
    setenv("WAYLAND_DISPLAY", kWaylandSocket, 1);
    setenv("GDK_BACKEND", "wayland", 1);
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    // GTK and Qt reach fcitx5 through KWin (text-input), as on Plasma.
    unsetenv("GTK_IM_MODULE");
    unsetenv("QT_IM_MODULE");

    int commands[2], answers[2];
    if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) return false;
    pid_t client =
        spawnProgram({KORAVEL_FAKE_INPUT_CLIENT}, {.input = commands[0], .output = answers[1]});
    close(commands[0]);
    close(answers[1]);
    keyboard_ = std::make_unique<FakeInputKeyboard>(client, commands[1], answers[0]);
    if (client <= 0 || readLine(answers[0], 15) != "ready") {
        failure = "the fake-input client got no fake-input protocol from KWin";
        return false;
    }
    return true;
}

bool Fcitx5Session::startX11(std::string& failure) {
    std::optional<std::string> number;
    pid_t xvfb = spawnReporting({"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp", "-noreset"},
                                15, number);
    if (xvfb > 0) services_.push_back(xvfb);
    if (!number) {
        failure = "Xvfb did not start";
        return false;
    }
    std::string display = ":" + *number;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("GTK_IM_MODULE", "fcitx", 1);
    setenv("QT_IM_MODULE", "fcitx", 1);
    setenv("XMODIFIERS", "@im=fcitx", 1);
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection) {
        failure = "no connection to Xvfb";
        return false;
    }
    keyboard_ = std::make_unique<XTestKeyboard>(connection);
    // A window manager gives the test window the focus; it is there once it
    // names itself on the root window.
    if (findProgramOnPath("openbox")) {
        pid_t wm = spawnProgram({"openbox", "--sm-disable"});
        if (wm > 0) services_.push_back(wm);
        Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", False);
        bool managed =
            wm > 0 && waitWhileAlive(10, wm, [&] {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(connection, DefaultRootWindow(connection), check, 0, 1, False,
                                   AnyPropertyType, &type, &format, &count, &after, &data);
                if (data) XFree(data);
                return count == 1;
            });
        if (!managed) {
            failure = "openbox did not start";
            return false;
        }
    }
    pid_t fcitx5 = spawnProgram({fcitx5Command(root_, "xcb")});
    if (fcitx5 <= 0) {
        failure = "fcitx5 did not start";
        return false;
    }
    services_.push_back(fcitx5);
    return waitForFcitx5(fcitx5, failure);
}

bool Fcitx5Session::waitForFcitx5(pid_t owner, std::string& failure) {
    // Asking fcitx5 anything before it owns its name would start a second
    // one through D-Bus activation: wait for the name itself.
    Bus bus = connect();
    bool ready = bus && waitWhileAlive(20, owner, [&] {
                     GVariant* reply =
                         call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "NameHasOwner",
                              g_variant_new("(s)", "org.fcitx.Fcitx5"));
                     gboolean owned = FALSE;
                     if (reply) {
                         g_variant_get(reply, "(b)", &owned);
                         g_variant_unref(reply);
                     }
                     return owned == TRUE;
                 });
    if (!ready) failure = "fcitx5 did not come up (see " + (root_ / "fcitx5.log").string() + ")";
    return ready;
}

std::optional<std::string> Fcitx5Session::callController(const std::string& method,
                                                         const std::string& argument) {
    Bus bus = connect();
    if (!bus) return std::nullopt;
    GVariant* reply =
        call(bus.get(), "org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1",
             method.c_str(), argument.empty() ? nullptr : g_variant_new("(s)", argument.c_str()));
    if (!reply) return std::nullopt;
    std::string answer;
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)"))) {
        const char* text = nullptr;
        g_variant_get(reply, "(&s)", &text);
        answer = text;
    }
    g_variant_unref(reply);
    return answer;
}

std::string Fcitx5Session::currentInputMethod() {
    return callController("CurrentInputMethod").value_or("");
}

bool Fcitx5Session::setInputMethod(const std::string& name) {
    return callController("SetCurrentIM", name).has_value();
}

std::string Fcitx5Session::debugInfo() {
    return callController("DebugInfo").value_or("");
}

std::optional<std::string> Fcitx5Session::publishedStatus(const std::string& property) {
    Bus bus = connect();
    if (!bus) return std::nullopt;
    GVariant* reply = call(bus.get(), "org.koravel.Engine", "/org/koravel/Engine",
                           "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.koravel.Engine1", property.c_str()));
    if (!reply) return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::optional<std::string> text;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        text = g_variant_get_string(value, nullptr);
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        text = g_variant_get_boolean(value) ? "true" : "false";
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
}

std::shared_ptr<void> Fcitx5Session::ownName(const std::string& name) {
    Bus bus = connect();
    if (!bus) return nullptr;
    constexpr guint32 kDoNotQueue = 4, kPrimaryOwner = 1;
    GVariant* reply =
        call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue));
    if (!reply) return nullptr;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    if (result != kPrimaryOwner) return nullptr;
    // The name goes with the connection.
    return std::shared_ptr<void>(bus.release(), [](void* connection) {
        g_dbus_connection_close_sync(G_DBUS_CONNECTION(connection), nullptr, nullptr);
        g_object_unref(connection);
    });
}

pid_t Fcitx5Session::spawn(const std::vector<std::string>& argv) {
    pid_t pid = spawnProgram(argv);
    if (pid > 0) programs_.push_back(pid);
    return pid;
}

void Fcitx5Session::stop(pid_t pid) {
    std::erase(programs_, pid);
    terminate(pid);
}

Fcitx5Session::~Fcitx5Session() {
    for (auto it = programs_.rbegin(); it != programs_.rend(); ++it)
        terminate(*it);
    keyboard_.reset();
    for (auto it = services_.rbegin(); it != services_.rend(); ++it)
        terminate(*it);
    if (!root_.empty() && !std::getenv("KORAVEL_DESKTOP_KEEP")) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

bool waitUntil(double seconds, const std::function<bool()>& ready) {
    return waitWhileAlive(seconds, 0, ready);
}

bool waitForContent(const fs::path& file, const std::string& expected, double timeoutSeconds,
                    std::optional<std::string>* seen) {
    std::optional<std::string> last;
    bool found = waitWhileAlive(timeoutSeconds, 0, [&] {
        last = readFile(file);
        return last == expected;
    });
    if (seen) *seen = last;
    return found;
}

}  // namespace koravel::testing
