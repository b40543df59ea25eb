// Corrections in the applications people type in. Each test runs one
// application on a private desktop of its own with the koravel executable,
// types real keys through XTest, and reads the application's own text back
// through its accessibility tree (the window title for a password field).

// gtest and Qt before X11: Xlib's None and Bool macros break them.
// clang-format off
#include <gtest/gtest.h>
#include "platform/linux/desktop/qt_main_queue.h"
// clang-format on

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "main/engine/unicode.h"
#include "main/rules/shortcut_preferences.h"
#include "platform/linux/desktop/atspi_accessibility.h"
#include "platform/linux/json_defaults_store.h"
#include "platform/linux/terminal_password.h"
#include "tests/desktop/desktop_session.h"

#ifdef KORAVEL_EXECUTABLE

namespace koravel {
namespace {

namespace fs = std::filesystem;
using testing::spinFor;
using testing::spinUntil;

// A browser page: a text area with the focus and a password field whose value
// the page shows in its title, so that it can be checked without reading it.
constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>pw:</title></head><body>"
    "<textarea id=t autofocus rows=5 cols=40></textarea>"
    "<input type=password id=p oninput=\"document.title='pw:'+this.value\">"
    "</body></html>";

// How often the test reads a field it waits on.
constexpr double kReadSeconds = 0.05;

struct Application {
    const char* name;
    // The program that must be installed; the test is skipped without it.
    const char* program;
    // Its command line, given the session's home folder.
    std::function<std::vector<std::string>(const fs::path& home)> command;
    // A page with a password field after the text area (Tab reaches it).
    bool passwordField = false;
    // Behaviours measured not to work yet in this application, with the reason:
    // reported as skipped, never as passed.
    std::map<std::string, std::string> gaps = {};
    // Comes up now and then without focusing its field whatever is done (KWrite
    // under a loaded Xvfb): the test then cannot run and says so.
    bool unreliableStart = false;
};

void PrintTo(const Application& application, std::ostream* out) {
    *out << application.name;
}

std::vector<std::string> withDocument(const fs::path& home, std::vector<std::string> argv,
                                      const char* extension = ".txt") {
    const fs::path document = home / (std::string("document") + extension);
    std::ofstream(document).flush();
    argv.push_back(document.string());
    return argv;
}

fs::path page(const fs::path& home) {
    const fs::path file = home / "page.html";
    std::ofstream(file) << kPage;
    return file;
}

const Application kApplications[] = {
    {"Mousepad", "mousepad",
     [](const fs::path& home) {
         return withDocument(home, {"mousepad", "--disable-server"});
     }},
    {"Gedit", "gedit",
     [](const fs::path& home) {
         return withDocument(home, {"gedit", "--standalone"});
     }},
    {"GnomeTextEditor", "gnome-text-editor",
     [](const fs::path& home) {
         return withDocument(home, {"gnome-text-editor", "--standalone", "--ignore-session"});
     }},
    {"KWrite",
     "kwrite",
     [](const fs::path& home) { return withDocument(home, {"kwrite"}); },
     false,
     {},
     true},
    {"FeatherPad", "featherpad",
     [](const fs::path& home) {
         return withDocument(home, {"featherpad", "--standalone"});
     }},
    {"LibreOfficeWriter", "lowriter",
     [](const fs::path& home) {
         // Without the automatic capitals and completion, which change what is typed.
         const fs::path user = home / "libreoffice" / "user";
         fs::create_directories(user);
         std::ofstream(user / "registrymodifications.xcu")
             << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                "<item oor:path=\"/org.openoffice.Office.Writer/AutoFunction/Format/Option\">"
                "<prop oor:name=\"CapitalStartSentence\" oor:op=\"fuse\"><value>false</value>"
                "</prop></item>\n"
                "<item oor:path=\"/org.openoffice.Office.Writer/AutoFunction/Completion\">"
                "<prop oor:name=\"Enable\" oor:op=\"fuse\"><value>false</value></prop></item>\n"
                "<item oor:path=\"/org.openoffice.Office.Common/AutoCorrect\">"
                "<prop oor:name=\"CapitalAtStartSentence\" oor:op=\"fuse\"><value>false</value>"
                "</prop></item>\n"
                "<item oor:path=\"/org.openoffice.Office.Writer/AutoFunction/Format/ByInput\">"
                "<prop oor:name=\"Enable\" oor:op=\"fuse\"><value>false</value>"
                "</prop></item>\n"
                "<item oor:path=\"/org.openoffice.Setup/Office\">"
                "<prop oor:name=\"ooSetupInstCompleted\" oor:op=\"fuse\"><value>true</value>"
                "</prop></item>\n"
                "</oor:items>\n";
         return std::vector<std::string>{
             "lowriter", "--norestore", "--nologo",
             "-env:UserInstallation=file://" + (home / "libreoffice").string()};
     }},
    {"FirefoxESR", "firefox-esr",
     [](const fs::path& home) {
         const fs::path profile = home / "firefox";
         fs::create_directories(profile);
         std::ofstream(profile / "user.js")
             << "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                "user_pref(\"trailhead.firstrun.didSeeAboutWelcome\", true);\n"
                "user_pref(\"signon.rememberSignons\", false);\n";
         return std::vector<std::string>{"firefox-esr", "--no-remote", "--profile",
                                         profile.string(), "file://" + page(home).string()};
     },
     true},
    {"Chromium", "chromium",
     [](const fs::path& home) {
         return std::vector<std::string>{"chromium",
                                         "--no-sandbox",
                                         "--no-first-run",
                                         "--no-default-browser-check",
                                         "--disable-gpu",
                                         "--password-store=basic",
                                         "--force-renderer-accessibility",
                                         "--user-data-dir=" + (home / "chromium").string(),
                                         "file://" + page(home).string()};
     },
     true},
};

bool installed(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        if (::access((fs::path(folders.substr(start, end - start)) / program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The user at the keyboard: keys by keysym on the us group's positions, at a
// typing pace, the event loop running in between (focus events reach the
// accessibility service of the test).
class Keyboard {
  public:
    explicit Keyboard(Display* display) : display_(display) {}

    void press(KeySym keysym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down, CurrentTime);
        XFlush(display_);
        spinFor(0.03);
    }
    void tap(KeySym keysym, std::initializer_list<KeySym> modifiers = {}) {
        for (KeySym modifier : modifiers)
            press(modifier, true);
        press(keysym, true);
        press(keysym, false);
        for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
            press(*it, false);
    }
    // Letters, digits and spaces, as their keys on the US layout.
    void type(std::string_view keys) {
        for (char c : keys)
            tap(c == ' ' ? XK_space : KeySym(static_cast<unsigned char>(c)));
    }
    void doubleShift() {
        spinFor(0.3);  // apart from the typing before it
        for (int i = 0; i < 2; ++i) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), True, CurrentTime);
            XFlush(display_);
            spinFor(0.04);
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), False, CurrentTime);
            XFlush(display_);
            spinFor(0.06);
        }
    }
    // The locked group: 0 is us, 1 is ru.
    int group() {
        XkbStateRec state{};
        XkbGetState(display_, XkbUseCoreKbd, &state);
        return state.locked_group;
    }
    void lockGroup(int group) {
        XkbLockGroup(display_, XkbUseCoreKbd, unsigned(group));
        XSync(display_, False);
        spinFor(0.1);
    }

  private:
    Display* display_;
};

// One application on the session with koravel; the fixtures below say which.
class ApplicationSession : public ::testing::Test {
  protected:
    virtual const Application& application() const = 0;

    void SetUp() override {
        if (!installed(application().program))
            GTEST_SKIP() << application().program << " is not installed";
        const std::string behaviour =
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const auto& [gap, reason] : application().gaps)
            if (gap == "*" || behaviour.starts_with(gap + "/"))
                GTEST_SKIP() << "does not work yet in " << application().name << ": " << reason;
        KORAVEL_REQUIRE_DESKTOP(session);
        session_ = session;
        ASSERT_EQ(session_->run({"setxkbmap", "-layout", "us,ru"}), 0);
        display_ = XOpenDisplay(nullptr);
        ASSERT_TRUE(display_);
        keyboard_.emplace(display_);
        accessibility_.emplace(nullptr);
    }
    void TearDown() override {
        if (session_ && HasFailure()) {
            std::cerr << "koravel's output:\n"
                      << testing::readFile(session_->home() / "koravel.log").value_or("") << "\n";
            screenshot("failed");
        }
        for (pid_t pid : {application_, koravel_})
            if (session_ && pid > 0) session_->stop(pid);
        accessibility_.reset();
        if (display_) XCloseDisplay(display_);
    }

    // Starts koravel (automatic mode as asked) and the application, and waits
    // until the application's text field has the focus and shows no text. An
    // application that starts unreliably and never focuses it skips the test;
    // callers return when start() failed or skipped.
    void start(bool automatic = false) {
        launch(automatic);
        if (HasFatalFailure()) return;
        // Browsers focus the page before its text area. Some applications
        // (KWrite under Xvfb) come up without their window active, or without
        // focusing their text area: the window is activated and clicked into
        // the middle, as the user would.
        auto focusedEmpty = [&] { return text() == ""; };
        if (!spinUntil(focusedEmpty, 20, kReadSeconds)) {
            session_->run({"xdotool", "search", "--onlyvisible", "--pid",
                           std::to_string(application_), "windowactivate", "--sync"});
            clickIntoWindow();
        }
        const bool focused = spinUntil(focusedEmpty, 40, kReadSeconds);
        if (!focused) screenshot("unfocused-start");
        if (!focused && application().unreliableStart)
            GTEST_SKIP() << application().name
                         << " came up without focusing its field, even once activated and "
                            "clicked into";
        ASSERT_TRUE(focused) << "the application's empty field never had the focus: "
                             << text().value_or("");
        keyboard_->lockGroup(0);
        spinFor(0.5);  // koravel is up by now
    }

    void launch(bool automatic) {
        JsonDefaultsStore defaults(JsonDefaultsStore::userFolder());
        defaults.setBool("autoEnabled", automatic);
        defaults.setBool(ShortcutPreferences::kKeyboardUndoKey, true);
        const fs::path log = session_->home() / "koravel.log";
        koravel_ = session_->spawn(
            {"sh", "-c", "exec \"$0\" --background 2>>\"$1\"", KORAVEL_EXECUTABLE, log.string()});
        ASSERT_GT(koravel_, 0);
        application_ = session_->spawn(application().command(session_->home()));
        ASSERT_GT(application_, 0);
    }

    // A left click at the middle of the active window.
    void clickIntoWindow() {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(display_, &window, &revert);
        XWindowAttributes attributes{};
        Window child = 0;
        int x = 0, y = 0;
        if (!XGetWindowAttributes(display_, window, &attributes) ||
            !XTranslateCoordinates(display_, window, DefaultRootWindow(display_),
                                   attributes.width / 2, attributes.height / 2, &x, &y, &child))
            return;
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
        spinFor(0.3);
    }

    // A picture of the screen in KORAVEL_SCREENSHOTS (a folder), when set:
    // what a failed run showed is seen afterwards.
    void screenshot(const std::string& moment) {
        const char* folder = std::getenv("KORAVEL_SCREENSHOTS");
        if (!folder || !*folder) return;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->name()) + "-" + moment + ".png";
        std::replace(name.begin(), name.end(), '/', '-');
        fs::create_directories(folder);
        session_->run({"scrot", "--overwrite", (fs::path(folder) / name).string()});
    }

    // What koravel told the user so far.
    std::string statusLines() {
        return testing::readFile(session_->home() / "koravel.log").value_or("");
    }

    // The focused field's text, as the application's accessibility tree shows it.
    std::optional<std::string> text() {
        std::optional<pid_t> pid = testing::activeWindowPid(display_);
        if (!pid || *pid == koravel_) return std::nullopt;
        auto focused = accessibility_->copyAttribute(accessibility_->applicationElement(*pid),
                                                     ax::kFocusedUIElement);
        const ElementRef* element = focused ? std::get_if<ElementRef>(&*focused) : nullptr;
        if (!element || !*element) return std::nullopt;
        auto value = accessibility_->copyAttribute(*element, ax::kValue);
        const std::u16string* utf16 = value ? std::get_if<std::u16string>(&*value) : nullptr;
        if (!utf16) return std::nullopt;
        std::string utf8 = unicode::toUtf8(*utf16);
        // Writer and some text views end their paragraph with a line break.
        while (!utf8.empty() && utf8.back() == '\n')
            utf8.pop_back();
        return utf8;
    }

    // Waits for the field to show `expected`; false (and the text seen) when it never does.
    // Read as a person would look, not as fast as the bus answers: a busy
    // browser on a loaded machine answers koravel late when the test keeps
    // it busy too.
    ::testing::AssertionResult shows(const std::string& expected, double seconds = 4) {
        std::optional<std::string> seen;
        if (spinUntil([&] { return (seen = text()) == expected; }, seconds, kReadSeconds))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "shows \"" << seen.value_or("(nothing)") << "\", not \"" << expected << "\"";
    }

    // Waits for the layout switch, which follows the text.
    bool showsGroup(int group, double seconds = 2) {
        return spinUntil([&] { return keyboard_->group() == group; }, seconds);
    }

    // The active window's title.
    std::string title() {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(display_, &window, &revert);
        Atom property = XInternAtom(display_, "_NET_WM_NAME", False);
        Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        for (int depth = 0; window && window != PointerRoot && depth < 8; ++depth) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, window, property, 0, 1024, False, utf8, &type, &format,
                                   &count, &after, &data) == Success &&
                data) {
                std::string name(reinterpret_cast<char*>(data), count);
                XFree(data);
                if (!name.empty()) return name;
            }
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int childCount = 0;
            if (!XQueryTree(display_, window, &root, &parent, &children, &childCount)) break;
            if (children) XFree(children);
            window = parent;
        }
        return {};
    }

    testing::DesktopSession* session_ = nullptr;
    Display* display_ = nullptr;
    std::optional<Keyboard> keyboard_;
    std::optional<AtspiAccessibility> accessibility_;
    pid_t koravel_ = 0;
    pid_t application_ = 0;
};

class ApplicationTest : public ApplicationSession,
                        public ::testing::WithParamInterface<Application> {
  protected:
    const Application& application() const override { return GetParam(); }
};

TEST_P(ApplicationTest, LastWordByDoubleShiftAndTheSameGestureReverses) {
    start();
    if (HasFatalFailure() || IsSkipped()) return;
    keyboard_->type("ntcn ghbdtn");
    ASSERT_TRUE(shows("ntcn ghbdtn"));
    keyboard_->doubleShift();
    EXPECT_TRUE(shows("ntcn привет"));
    EXPECT_TRUE(showsGroup(1)) << "the layout switched to Russian";
    keyboard_->doubleShift();
    EXPECT_TRUE(shows("ntcn ghbdtn"));
    EXPECT_TRUE(showsGroup(0)) << "the layout switched back";
}

TEST_P(ApplicationTest, SelectionByDoubleShift) {
    start();
    if (HasFatalFailure() || IsSkipped()) return;
    keyboard_->type("ghbdtn vbh");
    ASSERT_TRUE(shows("ghbdtn vbh"));
    keyboard_->tap(XK_Home, {XK_Shift_L});
    keyboard_->doubleShift();
    EXPECT_TRUE(shows("привет мир"));
}

TEST_P(ApplicationTest, KeyTypedAfterACorrectionLandsAfterIt) {
    start();
    if (HasFatalFailure() || IsSkipped()) return;
    keyboard_->type("ghbdtn ");
    ASSERT_TRUE(shows("ghbdtn "));
    keyboard_->doubleShift();
    ASSERT_TRUE(shows("привет "));
    ASSERT_TRUE(showsGroup(1));
    // A digit is the same on both layouts: what is checked here is where the
    // key lands, not which layout the application has caught up with.
    keyboard_->type("1");
    EXPECT_TRUE(shows("привет 1")) << "nothing stays selected after a correction";
}

TEST_P(ApplicationTest, UndoHotKey) {
    start();
    if (HasFatalFailure() || IsSkipped()) return;
    keyboard_->type("ghbdtn");
    ASSERT_TRUE(shows("ghbdtn"));
    keyboard_->doubleShift();
    ASSERT_TRUE(shows("привет"));
    keyboard_->tap(XK_z, {XK_Control_L, XK_Alt_L});
    EXPECT_TRUE(shows("ghbdtn"));
    EXPECT_TRUE(showsGroup(0));
}

TEST_P(ApplicationTest, AutomaticModeAndTheApplicationsOwnUndo) {
    start(true);
    if (HasFatalFailure() || IsSkipped()) return;
    keyboard_->type("ghbdtn vbh ");
    EXPECT_TRUE(shows("привет мир ", 6));
    // The application's own undo puts the typed text back, in one step or more
    // (some editors undo both corrections at once); the next Space leaves it
    // alone.
    std::string steps;
    auto restored = [&] {
        std::optional<std::string> now = text();
        return now == "привет vbh " || now == "ghbdtn vbh ";
    };
    for (int step = 0; step < 3 && !restored(); ++step) {
        keyboard_->tap(XK_z, {XK_Control_L});
        spinFor(0.5);
        steps += " → \"" + text().value_or("") + "\"";
    }
    ASSERT_TRUE(restored()) << "undo steps:" << steps;
    const std::string before = *text();
    // Editors leave the restored text selected: to the end of it first.
    keyboard_->tap(XK_End);
    keyboard_->type(" ");
    spinFor(1.5);
    EXPECT_TRUE(shows(before + " "));
}

// Only the applications whose page has a password field.
class PasswordFieldTest : public ApplicationTest {};

TEST_P(PasswordFieldTest, PasswordFieldIsNeverTouched) {
    start(true);
    if (HasFatalFailure() || IsSkipped()) return;
    keyboard_->tap(XK_Tab);
    keyboard_->type("ghbdtn");
    ASSERT_TRUE(spinUntil([&] { return title().starts_with("pw:ghbdtn"); }, 4)) << title();
    keyboard_->doubleShift();
    keyboard_->type(" ");
    spinFor(1.5);
    EXPECT_TRUE(title().starts_with("pw:ghbdtn ")) << title();
    EXPECT_FALSE(showsGroup(1, 0.5)) << "the layout stays";
}

std::string nameOf(const ::testing::TestParamInfo<Application>& info) {
    return info.param.name;
}

std::vector<Application> withPasswordField() {
    std::vector<Application> found;
    for (const Application& application : kApplications)
        if (application.passwordField) found.push_back(application);
    return found;
}

INSTANTIATE_TEST_SUITE_P(Applications, ApplicationTest, ::testing::ValuesIn(kApplications), nameOf);
INSTANTIATE_TEST_SUITE_P(Applications, PasswordFieldTest, ::testing::ValuesIn(withPasswordField()),
                         nameOf);

// Terminals: a shell reads each line the user sends (with readline, which
// takes Backspace as a terminal user expects) and appends it to a file, so
// that what the terminal got can be checked whether it shows its text or not.
// After the line "password" it reads one line with echo off, as a password
// prompt does.
std::vector<std::string> lineReader(const fs::path& home, std::vector<std::string> argv) {
    const fs::path script = home / "reader.sh";
    std::ofstream(script) << "export LC_ALL=C.UTF-8\n"
                             "cd \"$HOME\"\n"
                             ": > lines; : > ready\n"
                             "while IFS= read -e -r -p '> ' line; do\n"
                             "  printf '%s\\n' \"$line\" >> lines\n"
                             "  if [ \"$line\" = password ]; then\n"
                             "    IFS= read -s -r -p 'Password: ' line\n"
                             "    printf '%s\\n' \"$line\" >> lines\n"
                             "  fi\n"
                             "done\n";
    for (const char* word : {"bash", "--norc", "--noprofile"})
        argv.push_back(word);
    argv.push_back(script.string());
    return argv;
}

struct Terminal : Application {
    // Whether its text is read through the accessibility bus (VTE) rather
    // than known from the keys typed into it (xterm).
    bool accessibleText;
};

const Terminal kTerminals[] = {
    {{"XfceTerminal", "xfce4-terminal",
      [](const fs::path& home) {
          // Its command line is one argument.
          std::vector<std::string> reader = lineReader(home, {});
          std::string command;
          for (const std::string& word : reader)
              command += (command.empty() ? "" : " ") + word;
          return std::vector<std::string>{"xfce4-terminal", "--disable-server",
                                          "--command=" + command};
      }},
     true},
    {{"XTerm", "xterm",
      [](const fs::path& home) {
          return lineReader(home, {"env", "LC_ALL=C.UTF-8", "xterm", "-u8", "-e"});
      }},
     false},
};

void PrintTo(const Terminal& terminal, std::ostream* out) {
    *out << terminal.name;
}

class TerminalTest : public ApplicationSession, public ::testing::WithParamInterface<Terminal> {
  protected:
    const Application& application() const override { return GetParam(); }

    // Starts koravel and the terminal, and waits until its shell reads lines
    // in its focused window; then sends an empty line, so that the line the
    // test types starts where the watched keys start.
    void startTerminal(bool automatic = false) {
        launch(automatic);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(spinUntil(
            [&] {
                return fs::exists(session_->home() / "ready") &&
                       testing::activeWindowPid(display_) == application_;
            },
            30))
            << "the terminal's shell never came up in its focused window";
        spinFor(1.0);  // koravel is up by now
        keyboard_->lockGroup(0);
        send();
    }

    // Return, and the line the shell read.
    ::testing::AssertionResult send(const std::string& expected = "") {
        const size_t before = lines().size();
        keyboard_->tap(XK_Return);
        std::vector<std::string> now;
        if (spinUntil([&] { return (now = lines()).size() > before; }, 4) && now.back() == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the shell read \"" << (now.size() > before ? now.back() : "(nothing)")
               << "\", not \"" << expected << "\"";
    }

    std::vector<std::string> lines() {
        std::vector<std::string> result;
        std::istringstream in(testing::readFile(session_->home() / "lines").value_or(""));
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }
};

// The manual correction in a terminal, line by line in one shell: what the
// gesture leaves is what the shell reads on Return.
TEST_P(TerminalTest, ManualCorrectionRetypesTheLastWord) {
    startTerminal();
    struct Case {
        const char* name;
        const char* typed;
        std::function<void()> gesture;
        const char* sent;
        int group;  // the layout afterwards
    };
    auto doubleShift = [&] {
        keyboard_->doubleShift();
        ASSERT_TRUE(showsGroup(1)) << "the layout switched to Russian";
    };
    const Case cases[] = {
        {"the last word", "ntcn ghbdtn", doubleShift, "ntcn привет", 1},
        {"the same gesture again reverses", "ntcn ghbdtn",
         [&] {
             doubleShift();
             keyboard_->doubleShift();
         },
         "ntcn ghbdtn", 0},
        {"the undo hot key", "ntcn ghbdtn",
         [&] {
             doubleShift();
             // Apart from the correction, as the double Shift is from typing: a
             // chord within 0.1 s of a retyping was once refused under heavy
             // load, its keys still on their way back through the tap.
             spinFor(0.3);
             keyboard_->tap(XK_z, {XK_Control_L, XK_Alt_L});
         },
         "ntcn ghbdtn", 0},
        {"a space after the word, and a key typed after the correction", "ntcn ghbdtn ",
         [&] {
             doubleShift();
             keyboard_->type("d");  // в on the Russian layout
         },
         "ntcn привет в", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyboard_->lockGroup(0);
        keyboard_->type(c.typed);
        c.gesture();
        EXPECT_TRUE(showsGroup(c.group));
        EXPECT_TRUE(send(c.sent));
    }
    // Where the text is read, the result was confirmed before it was reported.
    EXPECT_NE(statusLines().find("Раскладка исправлена"), std::string::npos) << statusLines();
}

TEST_P(TerminalTest, AutomaticModeLeavesTheTerminalAlone) {
    startTerminal(true);
    keyboard_->type("ghbdtn vbh ");
    spinFor(1.5);
    EXPECT_TRUE(send("ghbdtn vbh "));
    EXPECT_EQ(keyboard_->group(), 0) << "the layout stays";
}

// A click (or a focus change) hides where the caret is and what stands before
// it: a word begun before it is known only where the terminal shows its text.
TEST_P(TerminalTest, WordBegunBeforeAClick) {
    startTerminal();
    keyboard_->type("ghb");
    clickIntoWindow();
    keyboard_->type("dtn");
    keyboard_->doubleShift();
    if (GetParam().accessibleText) {
        EXPECT_TRUE(showsGroup(1));
        EXPECT_TRUE(send("привет"));
        return;
    }
    spinFor(1.0);
    EXPECT_EQ(keyboard_->group(), 0) << "the layout stays";
    EXPECT_TRUE(send("ghbdtn")) << "nothing was retyped";
    EXPECT_NE(statusLines().find("Слово неизвестно"), std::string::npos)
        << "the status says why: " << statusLines();
}

// At a password prompt the gesture changes nothing, as in a password field;
// the watched keys keep nothing of the password, and the line after it is
// corrected as before.
TEST_P(TerminalTest, PasswordPromptIsNeverTouched) {
    startTerminal();
    keyboard_->type("password");
    ASSERT_TRUE(send("password"));
    ASSERT_TRUE(spinUntil([&] { return terminalReadsPassword(application_); }, 4))
        << "the shell reads the password with echo off";
    keyboard_->type("ghbdtn");
    keyboard_->doubleShift();
    spinFor(1.0);
    EXPECT_EQ(keyboard_->group(), 0) << "the layout stays";
    EXPECT_NE(statusLines().find("Поле недоступно"), std::string::npos)
        << "as in a password field: " << statusLines();
    EXPECT_TRUE(send("ghbdtn")) << "nothing was retyped";
    keyboard_->type("ghbdtn");
    keyboard_->doubleShift();
    EXPECT_TRUE(showsGroup(1));
    EXPECT_TRUE(send("привет"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTest, ::testing::ValuesIn(kTerminals),
                         [](const ::testing::TestParamInfo<Terminal>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace koravel

#endif
