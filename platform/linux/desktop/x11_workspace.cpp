// Qt before X11: Xlib's macros (Bool, Status) break Qt's headers.
// clang-format off
#include <QProcess>
#include <QString>
#include <QStringList>
// clang-format on

#include "platform/linux/desktop/x11_workspace.h"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/linux/desktop/app_identity.h"
#include "platform/linux/terminal_password.h"

namespace koravel {
namespace {

constexpr int kOpenAttempts = 100;  // 10 s in 0.1 s steps
constexpr double kOpenPoll = 0.1;

bool alive(int32_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

std::string canonical(const std::string& path) {
    std::error_code error;
    auto resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved.string();
}

// The executable that opening with `applicationPath` starts: the path itself, a
// bundle's executable, or the program of a desktop entry's Exec line.
std::optional<std::string> executableForApplication(const std::string& applicationPath) {
    std::filesystem::path path(applicationPath);
    std::error_code error;
    if (std::filesystem::is_directory(path / "Contents/bin", error)) {
        for (auto& entry : std::filesystem::directory_iterator(path / "Contents/bin", error))
            if (entry.is_regular_file()) return entry.path().string();
        return std::nullopt;
    }
    if (path.extension() == ".desktop") {
        // The first word of Exec= (field codes and arguments are not ours to pass).
        FILE* file = std::fopen(path.c_str(), "r");
        if (!file) return std::nullopt;
        char line[4096];
        std::optional<std::string> program;
        while (std::fgets(line, sizeof line, file)) {
            std::string text(line);
            if (text.rfind("Exec=", 0) != 0) continue;
            text = text.substr(5);
            program = text.substr(0, text.find_first_of(" \n"));
            break;
        }
        std::fclose(file);
        return program;
    }
    return applicationPath;
}

// Whether the window is one of an application's own (a normal window or a
// dialog, or one without a type), not a panel, dock, tray or the desktop.
bool ordinaryWindow(Display* display, Window window) {
    const std::vector<Window> types =
        x11::windowListProperty(display, window, "_NET_WM_WINDOW_TYPE");
    if (types.empty()) return true;
    for (const char* kind : {"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG"}) {
        if (std::find(types.begin(), types.end(), x11::atom(display, kind)) != types.end())
            return true;
    }
    return false;
}

}  // namespace

std::optional<std::vector<std::string>> settingsCommand(std::string_view url,
                                                        std::string_view currentDesktop) {
    constexpr std::string_view kPrefix = "x-apple.systempreferences:";
    if (url.rfind(kPrefix, 0) != 0) return std::nullopt;
    // Keyboard monitoring has no permission of its own on X11: its address
    // opens the keyboard settings, every other one the accessibility settings.
    const bool keyboard = url.find("Privacy_ListenEvent") != std::string_view::npos;
    std::string desktops(currentDesktop);
    for (char& c : desktops)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    struct Tool {
        const char* desktop;
        std::vector<std::string> accessibility;
        std::vector<std::string> keyboard;
    };
    const Tool tools[] = {
        {"cinnamon", {"cinnamon-settings", "universal-access"}, {"cinnamon-settings", "keyboard"}},
        {"gnome",
         {"gnome-control-center", "universal-access"},
         {"gnome-control-center", "keyboard"}},
        {"unity",
         {"gnome-control-center", "universal-access"},
         {"gnome-control-center", "keyboard"}},
        {"budgie",
         {"gnome-control-center", "universal-access"},
         {"gnome-control-center", "keyboard"}},
        {"kde", {"systemsettings", "kcm_access"}, {"systemsettings", "kcm_keyboard"}},
        {"xfce", {"xfce4-accessibility-settings"}, {"xfce4-keyboard-settings"}},
        {"mate", {"mate-at-properties"}, {"mate-keyboard-properties"}},
    };
    // XDG_CURRENT_DESKTOP is a list, most specific first ("X-Cinnamon", "ubuntu:GNOME").
    size_t start = 0;
    while (start <= desktops.size()) {
        size_t colon = desktops.find(':', start);
        std::string desktop = desktops.substr(start, colon - start);
        for (const auto& tool : tools)
            if (desktop.find(tool.desktop) != std::string::npos)
                return keyboard ? tool.keyboard : tool.accessibility;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return std::nullopt;
}

X11Workspace::X11Workspace(x11::MainConnection& connection, MainQueue& mainQueue)
    : connection_(connection), mainQueue_(mainQueue) {
    connection_.selectRootEvents(PropertyChangeMask);
    handler_ = connection_.addHandler([this](const XEvent& event) { onEvent(event); });
}

X11Workspace::~X11Workspace() {
    connection_.removeHandler(handler_);
}

std::optional<int32_t> X11Workspace::pidOfWindow(Window window) {
    Display* display = connection_.display();
    // The server knows the pid on the client's socket (local clients only).
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    std::optional<int32_t> pid;
    {
        x11::ErrorTrap trap(display);
        if (XResQueryClientIds(display, 1, &spec, &count, &values) == Success && !trap.failed()) {
            for (long i = 0; i < count && !pid; ++i)
                if (pid_t found = XResGetClientPid(&values[i]); found > 0) pid = found;
        }
        if (values) XResClientIdsDestroy(count, values);
    }
    if (!pid)
        if (auto wmPid = x11::cardinalProperty(display, window, "_NET_WM_PID"); wmPid && *wmPid)
            pid = int32_t(*wmPid);
    return pid;
}

std::optional<RunningApplication> X11Workspace::describe(Window window) {
    if (auto it = described_.find(window); it != described_.end()) return it->second;
    Display* display = connection_.display();
    auto pid = pidOfWindow(window);
    if (!pid) return std::nullopt;
    RunningApplication app;
    app.pid = *pid;
    auto executable = executableOf(*pid);
    auto bundle = executable ? bundleOfExecutable(*executable) : std::nullopt;
    auto wmClass = x11::windowClass(display, window);
    std::optional<DesktopEntry> entry;

    if (auto flatpak = flatpakApplicationId(*pid)) {
        app.bundleIdentifier = flatpak;
    } else if (auto gtk = x11::stringProperty(display, window, "_GTK_APPLICATION_ID");
               gtk && !gtk->empty()) {
        app.bundleIdentifier = gtk;
    } else if (auto kde = x11::stringProperty(display, window, "_KDE_NET_WM_DESKTOP_FILE");
               kde && !kde->empty()) {
        app.bundleIdentifier = kde;
    } else if (bundle) {
        app.bundleIdentifier = bundleIdentifier(*bundle);
    }
    if (!app.bundleIdentifier && wmClass) {
        entry = desktopEntryForClass(wmClass->className, wmClass->instance);
        if (entry)
            app.bundleIdentifier = entry->id;
        else if (!wmClass->className.empty())
            app.bundleIdentifier = wmClass->className;
    }
    if (!entry && app.bundleIdentifier) entry = desktopEntry(*app.bundleIdentifier);
    if (entry && !entry->name.empty())
        app.localizedName = entry->name;
    else if (wmClass)
        app.localizedName = wmClass->className;
    if (bundle)
        app.bundlePath = bundle->string();
    else if (executable)
        app.bundlePath = executable->string();
    // Panels, docks, trays and the desktop are the desktop's furniture, not
    // programs to set rules for.
    app.activationPolicy =
        ordinaryWindow(display, window) ? ActivationPolicy::regular : ActivationPolicy::accessory;
    described_[window] = app;
    return app;
}

std::optional<Window> X11Workspace::activeWindow() {
    // Asked several times in each correction: known from the root's property
    // events, so that only a change costs a round trip. Inside a handler the
    // events after the current one are not read yet: asked again.
    connection_.dispatchPending();
    if (!activeKnown_ || connection_.dispatching()) {
        auto window =
            x11::windowProperty(connection_.display(), connection_.root(), "_NET_ACTIVE_WINDOW");
        active_ = window && *window != None ? window : std::nullopt;
        activeKnown_ = !connection_.dispatching();
    }
    return active_;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
    auto window = activeWindow();
    return window ? describe(*window) : std::nullopt;
}

std::optional<int32_t> X11Workspace::frontmostPid() {
    auto window = activeWindow();
    if (!window) return std::nullopt;
    if (auto it = described_.find(*window); it != described_.end()) return it->second.pid;
    return pidOfWindow(*window);
}

std::optional<x11::WindowClass> X11Workspace::frontmostClass() {
    auto window = activeWindow();
    if (!window) return std::nullopt;
    if (auto it = classes_.find(*window); it != classes_.end()) return it->second;
    auto found = x11::windowClass(connection_.display(), *window);
    if (found) classes_[*window] = *found;
    return found;
}

std::vector<std::pair<Window, RunningApplication>> X11Workspace::windowApplications() {
    std::vector<std::pair<Window, RunningApplication>> result;
    for (Window window :
         x11::windowListProperty(connection_.display(), connection_.root(), "_NET_CLIENT_LIST"))
        if (auto app = describe(window)) result.emplace_back(window, *app);
    return result;
}

std::vector<RunningApplication> X11Workspace::runningApplications() {
    std::vector<RunningApplication> apps;
    std::set<int32_t> seen;
    for (auto& [window, app] : windowApplications()) {
        if (seen.insert(app.pid).second) {
            apps.push_back(app);
        } else if (app.activationPolicy == ActivationPolicy::regular) {
            // One ordinary window makes the process an application.
            for (RunningApplication& listed : apps)
                if (listed.pid == app.pid) listed.activationPolicy = ActivationPolicy::regular;
        }
    }
    // Bundled programs without a window (a tray application such as Koravel).
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        int32_t pid = std::stoi(name);
        if (seen.count(pid)) continue;
        auto executable = executableOf(pid);
        auto bundle = executable ? bundleOfExecutable(*executable) : std::nullopt;
        if (!bundle) continue;
        RunningApplication app;
        app.pid = pid;
        app.bundleIdentifier = bundleIdentifier(*bundle);
        app.localizedName = bundle->stem().string();
        app.bundlePath = bundle->string();
        app.activationPolicy = ActivationPolicy::accessory;
        seen.insert(pid);
        apps.push_back(app);
    }
    return apps;
}

std::vector<RunningApplication> X11Workspace::runningApplications(
    std::string_view bundleIdentifier) {
    std::vector<RunningApplication> matching;
    for (auto& app : runningApplications())
        if (app.bundleIdentifier == bundleIdentifier) matching.push_back(app);
    return matching;
}

std::optional<RunningApplication> X11Workspace::runningApplication(int32_t pid) {
    for (auto& app : runningApplications())
        if (app.pid == pid) return app;
    return std::nullopt;
}

Subscription X11Workspace::observeLaunches(
    std::function<void(const RunningApplication&)> launched) {
    if (!tracking_) refreshRunning();
    tracking_ = true;
    uint64_t id = nextObserver_++;
    launchObservers_.emplace(id, std::move(launched));
    return Subscription([this, id] { launchObservers_.erase(id); });
}

Subscription X11Workspace::observeTerminations(
    std::function<void(const RunningApplication&)> terminated) {
    if (!tracking_) refreshRunning();
    tracking_ = true;
    uint64_t id = nextObserver_++;
    terminationObservers_.emplace(id, std::move(terminated));
    return Subscription([this, id] { terminationObservers_.erase(id); });
}

void X11Workspace::refreshRunning() {
    std::map<int32_t, RunningApplication> now;
    for (auto& [window, app] : windowApplications())
        now.emplace(app.pid, app);
    std::vector<RunningApplication> launched, terminated;
    for (auto& [pid, app] : now)
        if (!running_.count(pid)) launched.push_back(app);
    // An application ends for us when its last window goes.
    for (auto& [pid, app] : running_)
        if (!now.count(pid)) terminated.push_back(app);
    bool first = !tracking_;
    running_ = std::move(now);
    if (first) return;
    auto notify = [](auto& observers, const RunningApplication& app) {
        std::vector<uint64_t> ids;
        for (auto& [id, observer] : observers)
            ids.push_back(id);
        for (uint64_t id : ids)
            if (auto it = observers.find(id); it != observers.end()) {
                auto observer = it->second;
                observer(app);
            }
    };
    for (auto& app : launched)
        notify(launchObservers_, app);
    for (auto& app : terminated)
        notify(terminationObservers_, app);
}

void X11Workspace::onEvent(const XEvent& event) {
    if (event.type != PropertyNotify || event.xproperty.window != connection_.root()) return;
    if (event.xproperty.atom == x11::atom(connection_.display(), "_NET_ACTIVE_WINDOW"))
        activeKnown_ = false;
    if (event.xproperty.atom == x11::atom(connection_.display(), "_NET_CLIENT_LIST")) {
        // Window ids may be reused.
        described_.clear();
        classes_.clear();
        if (tracking_) refreshRunning();
    }
}

bool X11Workspace::openURL(std::string_view url) {
    if (url.rfind("x-apple.systempreferences:", 0) == 0) {
        const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
        auto command = settingsCommand(url, desktop ? desktop : "");
        // Started as an argument vector, never through a shell; a desktop
        // without that program answers false, and the caller says what to do.
        if (!command) return false;
        QStringList arguments;
        for (size_t i = 1; i < command->size(); ++i)
            arguments << QString::fromStdString((*command)[i]);
        return QProcess::startDetached(QString::fromStdString(command->front()), arguments);
    }
    return QProcess::startDetached("xdg-open",
                                   {QString::fromUtf8(url.data(), qsizetype(url.size()))});
}

void X11Workspace::openFile(const std::string& path, const std::string& applicationPath,
                            std::function<void(const OpenResult&)> completion) {
    auto executable = executableForApplication(applicationPath);
    qint64 pid = 0;
    bool started =
        executable && QProcess::startDetached(QString::fromStdString(*executable),
                                              {QString::fromStdString(path)}, QString(), &pid);
    if (!started) {
        mainQueue_.post([completion, applicationPath] {
            completion(OpenResult{std::nullopt, "Cannot start " + applicationPath});
        });
        return;
    }
    awaitOpened(int32_t(pid), canonical(*executable), kOpenAttempts, std::move(completion));
}

void X11Workspace::awaitOpened(int32_t spawned, std::string executable, int attemptsLeft,
                               std::function<void(const OpenResult&)> completion) {
    described_.clear();
    for (auto& [window, app] : windowApplications())
        if (app.pid == spawned) return completion(OpenResult{app, std::nullopt});
    if (!alive(spawned)) {
        // A single-instance application handed the file to its running copy.
        for (auto& [window, app] : windowApplications()) {
            auto exe = executableOf(app.pid);
            if (exe && canonical(exe->string()) == executable)
                return completion(OpenResult{app, std::nullopt});
        }
    }
    if (attemptsLeft <= 0)
        return completion(OpenResult{std::nullopt, "The application did not open a window"});
    mainQueue_.postAfter(kOpenPoll, [this, spawned, executable = std::move(executable),
                                     attemptsLeft, completion = std::move(completion)]() mutable {
        awaitOpened(spawned, std::move(executable), attemptsLeft - 1, std::move(completion));
    });
}

bool X11Workspace::activateWindow(Window window) {
    Display* display = connection_.display();
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = x11::atom(display, "_NET_ACTIVE_WINDOW");
    message.xclient.format = 32;
    message.xclient.data.l[0] = 2;  // from a pager: no focus-stealing prevention
    message.xclient.data.l[1] = CurrentTime;
    x11::ErrorTrap trap(display);
    XSendEvent(display, connection_.root(), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &message);
    return !trap.failed();
}

bool X11Workspace::activate(int32_t pid) {
    std::optional<Window> chosen;
    // The topmost window of that process.
    auto stacking = x11::windowListProperty(connection_.display(), connection_.root(),
                                            "_NET_CLIENT_LIST_STACKING");
    for (auto it = stacking.rbegin(); it != stacking.rend() && !chosen; ++it)
        if (pidOfWindow(*it) == pid) chosen = *it;
    if (!chosen)
        for (auto& [window, app] : windowApplications())
            if (app.pid == pid) chosen = window;
    return chosen && activateWindow(*chosen);
}

bool X11Workspace::raiseWindow(int32_t pid, const std::string& title) {
    Display* display = connection_.display();
    for (auto& [window, app] : windowApplications()) {
        if (app.pid != pid) continue;
        auto name = x11::stringProperty(display, window, "_NET_WM_NAME");
        if (!name) name = x11::stringProperty(display, window, "WM_NAME");
        if (name && name->find(title) != std::string::npos) return activateWindow(window);
    }
    return false;
}

bool X11Workspace::terminalReadsPassword(int32_t pid) {
    return koravel::terminalReadsPassword(pid);
}

std::optional<std::string> X11Workspace::mainBundleIdentifier() {
    auto executable = executableOf(getpid());
    auto bundle = executable ? bundleOfExecutable(*executable) : std::nullopt;
    return bundle ? bundleIdentifier(*bundle) : std::nullopt;
}

}  // namespace koravel
