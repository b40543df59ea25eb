// The EWMH workspace against real windows: frontmost application and its
// identifier, running applications, launch and termination, activation,
// opening a file; bundles and Flatpak ids; the keyboard-grab watch.

// gtest and Qt before X11: Xlib's None and Bool macros break them.
// clang-format off
#include <gtest/gtest.h>
#include "platform/linux/desktop/qt_main_queue.h"
// clang-format on

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/keyboard_vocabulary.h"
#include "platform/linux/desktop/app_identity.h"
#include "platform/linux/desktop/secure_input.h"
#include "platform/linux/desktop/x11_hot_keys.h"
#include "platform/linux/desktop/x11_workspace.h"
#include "tests/desktop/desktop_session.h"

namespace koravel {
namespace {

using testing::spinUntil;

TEST(AppIdentity, FlatpakInfoAndBundles) {
    EXPECT_EQ(flatpakApplicationIdFromInfo("[Application]\nname=org.keepassxc.KeePassXC\n"
                                           "runtime=runtime/org.kde.Platform\n"),
              "org.keepassxc.KeePassXC");
    EXPECT_EQ(flatpakApplicationIdFromInfo("[Instance]\nname=other\n[Application]\nname = x.y\n"),
              "x.y");
    EXPECT_FALSE(flatpakApplicationIdFromInfo("[Instance]\nname=org.example\n"));

    char pattern[] = "/tmp/koravel-bundle-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    std::filesystem::path root(pattern);
    auto bundle = root / "Koravel.app";
    std::filesystem::create_directories(bundle / "Contents/bin");
    std::ofstream(bundle / "Contents/Info.json")
        << R"({"CFBundleIdentifier": "local.ardel.Koravel"})";
    EXPECT_EQ(bundleOfExecutable(bundle / "Contents/bin/Koravel"), bundle);
    EXPECT_EQ(bundleIdentifier(bundle), "local.ardel.Koravel");
    EXPECT_FALSE(bundleOfExecutable(root / "Koravel"));
    EXPECT_FALSE(bundleOfExecutable(bundle / "Contents/lib/Koravel"));
    std::ofstream(bundle / "Contents/Info.json") << "not json";
    EXPECT_FALSE(bundleIdentifier(bundle));
    std::filesystem::remove_all(root);
}

// A package upgrade replaces the program while it runs: the kernel then names
// it "<path> (deleted)", and the autostart entry must not carry that.
TEST(AppIdentity, ProgramReplacedWhileItRunsIsFoundAtItsPath) {
    char pattern[] = "/tmp/koravel-upgrade-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::filesystem::path root(pattern);
    const std::filesystem::path program = root / "koravel";
    std::filesystem::copy_file("/bin/sleep", program);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(program.c_str(), "koravel", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(spinUntil([&] { return executableOf(pid) == program; }, 5.0));
    // As dpkg does: the new file under a temporary name, renamed over the old.
    std::filesystem::copy_file("/bin/sleep", root / "koravel.dpkg-new");
    std::filesystem::rename(root / "koravel.dpkg-new", program);
    EXPECT_EQ(executableOf(pid), program);
    // Removed for good, it keeps the kernel's name.
    std::filesystem::remove(program);
    EXPECT_EQ(executableOf(pid)->string(), program.string() + " (deleted)");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(root);
}

TEST(PasswordPrompts, KnownPromptClassesAreSecure) {
    struct Case {
        const char* className;
        const char* instance;
        bool prompt;
    } cases[] = {
        {"Pinentry-gtk-2", "pinentry-gtk-2", true},
        {"Gcr-prompter", "gcr-prompter", true},
        {"Ssh-askpass", "ssh-askpass", true},
        {"Polkit-gnome-authentication-agent-1", "polkit-gnome-authentication-agent-1", true},
        {"Mousepad", "mousepad", false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPasswordPromptClass(c.className, c.instance), c.prompt) << c.className;
}

TEST(SettingsPanes, OpenTheDesktopsAccessibilityAndKeyboardSettings) {
    constexpr std::string_view accessibility =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    constexpr std::string_view monitoring =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent";
    using Command = std::optional<std::vector<std::string>>;
    struct Case {
        std::string_view pane;
        const char* desktop;
        Command command;
    } cases[] = {
        {accessibility, "GNOME", Command({"gnome-control-center", "universal-access"})},
        {accessibility, "ubuntu:GNOME", Command({"gnome-control-center", "universal-access"})},
        {accessibility, "X-Cinnamon", Command({"cinnamon-settings", "universal-access"})},
        {accessibility, "KDE", Command({"systemsettings", "kcm_access"})},
        {accessibility, "XFCE", Command({"xfce4-accessibility-settings"})},
        {accessibility, "MATE", Command({"mate-at-properties"})},
        {monitoring, "GNOME", Command({"gnome-control-center", "keyboard"})},
        {monitoring, "KDE", Command({"systemsettings", "kcm_keyboard"})},
        {monitoring, "XFCE", Command({"xfce4-keyboard-settings"})},
        {monitoring, "X-Cinnamon", Command({"cinnamon-settings", "keyboard"})},
        {monitoring, "MATE", Command({"mate-keyboard-properties"})},
        {accessibility, "", std::nullopt},
        {monitoring, "openbox", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settingsCommand(c.pane, c.desktop), c.command) << c.desktop << " " << c.pane;
    EXPECT_FALSE(settingsCommand("https://example.org", "GNOME"));
}

class X11WorkspaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KORAVEL_REQUIRE_DESKTOP(session);
        session_ = session;
        connection_ = x11::MainConnection::open();
        ASSERT_TRUE(connection_);
        workspace_ = std::make_unique<X11Workspace>(*connection_, queue_);
    }
    pid_t startQt() {
        pid_t pid = session_->spawn({KORAVEL_QT_FIXTURE, "text"});
        EXPECT_TRUE(testing::waitForActiveWindow(pid));
        return pid;
    }
    pid_t startMousepad() {
        pid_t pid = session_->spawn({"mousepad", "--disable-server"});
        EXPECT_TRUE(testing::waitForActiveWindow(pid, 15));
        return pid;
    }
    std::optional<std::string> frontmostIdentifier() {
        auto app = workspace_->frontmostApplication();
        return app ? app->bundleIdentifier : std::nullopt;
    }

    testing::DesktopSession* session_ = nullptr;
    QtMainQueue queue_;
    std::unique_ptr<x11::MainConnection> connection_;
    std::unique_ptr<X11Workspace> workspace_;
};

TEST_F(X11WorkspaceTest, FrontmostApplicationRunningListAndActivation) {
    pid_t qt = startQt();
    auto front = workspace_->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, qt);
    // Qt without a desktop file name: its window class.
    EXPECT_EQ(front->bundleIdentifier, "koravel_qt_fixture");
    EXPECT_EQ(front->bundlePath, std::string(KORAVEL_QT_FIXTURE));

    pid_t editor = startMousepad();
    EXPECT_EQ(workspace_->frontmostPid(), editor);
    EXPECT_EQ(frontmostIdentifier(), "org.xfce.mousepad");  // _GTK_APPLICATION_ID

    auto running = workspace_->runningApplications();
    auto has = [&](pid_t pid) {
        return std::any_of(running.begin(), running.end(),
                           [&](const auto& app) { return app.pid == pid; });
    };
    EXPECT_TRUE(has(qt));
    EXPECT_TRUE(has(editor));
    auto editors = workspace_->runningApplications("org.xfce.mousepad");
    ASSERT_EQ(editors.size(), 1u);
    EXPECT_EQ(editors[0].pid, editor);
    EXPECT_EQ(workspace_->runningApplication(qt)->bundleIdentifier, "koravel_qt_fixture");
    EXPECT_FALSE(workspace_->runningApplication(999999));

    // The frontmost window is known from the root's property events: it
    // follows each activation, back and forth.
    ASSERT_TRUE(workspace_->activate(qt));
    EXPECT_TRUE(testing::waitForActiveWindow(qt));
    EXPECT_EQ(workspace_->frontmostPid(), qt);
    ASSERT_TRUE(workspace_->activate(editor));
    EXPECT_TRUE(testing::waitForActiveWindow(editor));
    EXPECT_EQ(workspace_->frontmostPid(), editor);
    EXPECT_EQ(frontmostIdentifier(), "org.xfce.mousepad");
    EXPECT_FALSE(workspace_->activate(999999));
    EXPECT_FALSE(workspace_->mainBundleIdentifier());  // the test runs outside a bundle
    EXPECT_FALSE(workspace_->launchedAsLoginItem());
}

TEST_F(X11WorkspaceTest, ReportsLaunchesAndTerminations) {
    std::vector<int32_t> launched, terminated;
    auto launches = workspace_->observeLaunches(
        [&](const RunningApplication& app) { launched.push_back(app.pid); });
    auto terminations = workspace_->observeTerminations(
        [&](const RunningApplication& app) { terminated.push_back(app.pid); });
    pid_t qt = startQt();
    ASSERT_TRUE(spinUntil([&] { return !launched.empty(); }, 5));
    EXPECT_EQ(launched, std::vector<int32_t>{qt});
    session_->stop(qt);
    ASSERT_TRUE(spinUntil([&] { return !terminated.empty(); }, 5));
    EXPECT_EQ(terminated, std::vector<int32_t>{qt});
}

TEST_F(X11WorkspaceTest, OpensAFileWithAnApplicationAndAnswersOnTheMainQueue) {
    auto file = session_->home() / "opened.txt";
    std::ofstream(file) << "opened";
    std::optional<OpenResult> result;
    workspace_->openFile(file.string(), "/usr/bin/mousepad",
                         [&](const OpenResult& done) { result = done; });
    EXPECT_FALSE(result);  // later, not during the call
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 15));
    ASSERT_TRUE(result->application) << result->error.value_or("");
    EXPECT_EQ(result->application->bundleIdentifier, "org.xfce.mousepad");
    EXPECT_TRUE(testing::waitForActiveWindow(result->application->pid, 10));
    kill(result->application->pid, SIGTERM);

    std::optional<OpenResult> failed;
    workspace_->openFile(file.string(), "/nonexistent/editor",
                         [&](const OpenResult& done) { failed = done; });
    ASSERT_TRUE(spinUntil([&] { return failed.has_value(); }, 5));
    EXPECT_FALSE(failed->application);
    EXPECT_TRUE(failed->error);
}

TEST_F(X11WorkspaceTest, OpensAddressesWithXdgOpen) {
    // A stand-in xdg-open that records what it was asked to open.
    auto bin = session_->home() / "bin";
    std::filesystem::create_directories(bin);
    auto opened = session_->home() / "opened-url";
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << "'\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    bool asked = workspace_->openURL("https://example.org/help?a=1&b=2");
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(spinUntil(
        [&] { return testing::readFile(opened) == "https://example.org/help?a=1&b=2"; }, 5));
}

TEST_F(X11WorkspaceTest, BundledProgramWithoutWindowIsListedByItsIdentifier) {
    // /proc is shared with other tests: an identifier of this test's own.
    std::string identifier = "test.koravel.bundle" + std::to_string(getpid());
    auto bundle = session_->home() / "Koravel.app";
    std::filesystem::create_directories(bundle / "Contents/bin");
    std::ofstream(bundle / "Contents/Info.json")
        << R"({"CFBundleIdentifier": ")" << identifier << R"("})";
    std::filesystem::copy_file("/bin/sleep", bundle / "Contents/bin/Koravel");
    pid_t pid = session_->spawn({(bundle / "Contents/bin/Koravel").string(), "30"});
    ASSERT_TRUE(spinUntil([&] { return !workspace_->runningApplications(identifier).empty(); }, 5));
    auto apps = workspace_->runningApplications(identifier);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].pid, pid);
    EXPECT_EQ(apps[0].bundlePath, bundle.string());
    EXPECT_EQ(apps[0].activationPolicy, ActivationPolicy::accessory);
}

// The rules sheet offers applications: a tray panel is the desktop's, not one.
TEST_F(X11WorkspaceTest, PanelsAreNotOrdinaryApplications) {
    if (!testing::findProgramOnPath("trayer")) GTEST_SKIP() << "trayer is not installed";
    pid_t tray = session_->spawn({"trayer", "--SetDockType", "true", "--edge", "top"});
    pid_t qt = startQt();
    auto policyOf = [&](pid_t pid) -> std::optional<ActivationPolicy> {
        for (const RunningApplication& app : workspace_->runningApplications())
            if (app.pid == pid) return app.activationPolicy;
        return std::nullopt;
    };
    ASSERT_TRUE(spinUntil([&] { return policyOf(tray).has_value(); }, 10)) << "trayer is listed";
    EXPECT_EQ(policyOf(tray), ActivationPolicy::accessory);
    EXPECT_EQ(policyOf(qt), ActivationPolicy::regular);
}

TEST_F(X11WorkspaceTest, KeyboardGrabOfAnotherClientIsSecureInputButOurHotKeyIsNot) {
    X11HotKeys hotKeys(*connection_);
    GrabWatcher grabs(*connection_, [&] { return hotKeys.chordHeld(); });
    startQt();
    spinUntil([&] { return false; }, 0.2);
    EXPECT_FALSE(grabs.keyboardGrabbedByOther());

    Display* prompt = XOpenDisplay(nullptr);
    ASSERT_TRUE(prompt);
    ASSERT_EQ(XGrabKeyboard(prompt, DefaultRootWindow(prompt), False, GrabModeAsync, GrabModeAsync,
                            CurrentTime),
              GrabSuccess);
    XSync(prompt, False);
    EXPECT_TRUE(spinUntil([&] { return grabs.keyboardGrabbedByOther(); }, 3));
    XUngrabKeyboard(prompt, CurrentTime);
    XSync(prompt, False);
    EXPECT_TRUE(spinUntil([&] { return !grabs.keyboardGrabbedByOther(); }, 3));

    // While our own chord is held, its grab is not another program's.
    ASSERT_TRUE(hotKeys.registerHotKey(key::kSpace, hotkey_modifier::kControlOption,
                                       {fourCharCode("Krvl"), 1}));
    auto press = [&](KeySym keysym, bool down) {
        XTestFakeKeyEvent(prompt, XKeysymToKeycode(prompt, keysym), down, CurrentTime);
        XSync(prompt, False);
    };
    press(XK_Control_L, true);
    press(XK_Alt_L, true);
    press(XK_space, true);
    EXPECT_TRUE(spinUntil([&] { return hotKeys.chordHeld(); }, 3));
    EXPECT_FALSE(grabs.keyboardGrabbedByOther());
    press(XK_space, false);
    press(XK_Alt_L, false);
    press(XK_Control_L, false);
    EXPECT_TRUE(spinUntil([&] { return !hotKeys.chordHeld(); }, 3));
    EXPECT_FALSE(grabs.keyboardGrabbedByOther());
    XCloseDisplay(prompt);
}

}  // namespace
}  // namespace koravel
