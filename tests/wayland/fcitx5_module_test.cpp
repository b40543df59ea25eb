// The fcitx5 module in the user's fcitx5: under KWin on Wayland and on X11,
// with GTK 3, GTK 4 and Qt text fields, typed into as a user types.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "main/rules/correction_preferences.h"
#include "main/rules/shortcut_preferences.h"
#include "tests/support/child_processes.h"
#include "tests/wayland/fcitx5_session.h"

namespace koravel::testing {
namespace {

enum class Toolkit { gtk3, gtk4, qt };

struct Setup {
    DisplayServer server;
    Toolkit toolkit;
};

// The user turned the automatic mode on.
void automatic(DefaultsStore& store) {
    store.setBool("autoEnabled", true);
}

std::string name(const ::testing::TestParamInfo<Setup>& info) {
    std::string server = info.param.server == DisplayServer::wayland ? "Wayland" : "X11";
    const char* toolkits[] = {"Gtk3", "Gtk4", "Qt"};
    return server + toolkits[int(info.param.toolkit)];
}

class Fcitx5ModuleTest : public ::testing::TestWithParam<Setup> {
  protected:
    void SetUp() override {
        if (GetParam().toolkit != Toolkit::qt && !std::filesystem::exists("/usr/bin/python3"))
            GTEST_SKIP() << "python3 is not installed";
    }

    // Starts the session with the user's stored settings; skips the test when
    // a program is missing, or when the correction cannot work there yet:
    // GTK 4's fcitx5 module on X11 reports text around the caret unlike the
    // field's (the toolkit side's limit), and neither GTK reaches the
    // automatic correction there.
    void start(const StoredSettings& settings = {}, bool corrects = false) {
        if (!onWayland() && GetParam().toolkit == Toolkit::gtk4)
            GTEST_SKIP() << "GTK 4.8's fcitx5 module on X11 reports text around the caret that "
                            "is not the field's (\"ghbdtn\" selected for \"test ghbdtn\"), "
                            "which the correction refuses";
        if (!onWayland() && corrects && gtk())
            GTEST_SKIP() << "the automatic correction of GTK fields on X11 is not handled yet";
        std::string missing, failure;
        session_ = Fcitx5Session::start(GetParam().server, missing, failure, settings);
        if (!missing.empty()) GTEST_SKIP() << missing;
        ASSERT_TRUE(session_) << failure;
    }

    // Starts the fixture application with `text` in its focused field, the
    // caret at its end, and waits until fcitx5 serves the field.
    void open(const std::string& text = "") {
        report_ = session_->root() / "report";
        std::vector<std::string> argv;
        switch (GetParam().toolkit) {
            case Toolkit::gtk3:
                argv = {"/usr/bin/python3", KORAVEL_GTK_FIXTURE, "3", report_.string(), text};
                break;
            case Toolkit::gtk4:
                argv = {"/usr/bin/python3", KORAVEL_GTK_FIXTURE, "4", report_.string(), text};
                break;
            case Toolkit::qt:
                argv = {KORAVEL_QT_FIXTURE, text, "--report=" + report_.string()};
                break;
        }
        ASSERT_GT(session_->spawn(argv), 0);
        std::optional<std::string> seen;
        ASSERT_TRUE(waitForContent(report_, text, 20, &seen))
            << "the fixture did not start; its field shows " << seen.value_or("nothing");
        // On a busy machine openbox may map the window without giving it the
        // focus: ask for it, as a click would.
        if (!onWayland()) {
            EXPECT_EQ(runProgram({"xdotool", "search", "--sync", "--name", "^Koravel .* fixture$",
                                  "windowactivate", "--sync"},
                                 10),
                      0);
        }
        auto served = [&] { return session_->debugInfo().find("focus:1") != std::string::npos; };
        bool focused = false;
        for (int attempt = 0; attempt < 10 && !focused; ++attempt) {
            focused = waitUntil(2, served);
            // Qt's fcitx5 plugin may miss the focus its window got while it was
            // still connecting: moving the focus away and back tells it again.
            if (!focused && !onWayland()) {
                ASSERT_TRUE(keyboard().tap(keys::kTab) &&
                            keyboard().chord({keys::kLeftShift}, keys::kTab));
            }
        }
        ASSERT_TRUE(focused) << "no input context got the focus\n" << session_->debugInfo();
        ASSERT_TRUE(keyboard().tap(keys::kEnd) && keyboard().sync());
    }

    // Whether fcitx5's focused input context is a password field (its
    // capabilities carry fcitx5's password flag, 1 << 3); absent without one.
    std::optional<bool> focusedOnPassword() {
        const std::string info = session_->debugInfo();
        const size_t focus = info.find(" focus:1");
        if (focus == std::string::npos) return std::nullopt;
        const size_t cap = info.rfind("cap:", focus);
        if (cap == std::string::npos) return std::nullopt;
        const unsigned long flags = std::stoul(info.substr(cap + 4, focus - cap - 4), nullptr, 16);
        return (flags & (1UL << 3)) != 0;
    }

    // Tab, then wait until the focus has left the text field for the password
    // field (which some toolkits give no input context) or come back to it:
    // under load a fixed pause may end before the toolkit moved the focus.
    void tabTo(bool password) {
        ASSERT_TRUE(keyboard().tap(keys::kTab) && keyboard().sync());
        EXPECT_TRUE(waitUntil(5,
                              [&] {
                                  const std::optional<bool> onPassword = focusedOnPassword();
                                  return password ? onPassword != false : onPassword == false;
                              }))
            << "the focus is not on the " << (password ? "password" : "text") << " field\n"
            << session_->debugInfo();
    }

    // The focused field shows exactly `expected` within a few seconds.
    void expectField(const std::string& expected) { expectFile(report_, expected); }

    void expectFile(const std::filesystem::path& file, const std::string& expected) {
        std::optional<std::string> seen;
        EXPECT_TRUE(waitForContent(file, expected, 5, &seen))
            << "the field shows \"" << seen.value_or("") << "\" instead of \"" << expected << "\"\n"
            << session_->debugInfo();
    }

    // fcitx5's layout, and the module's status the tray's label follows.
    void expectLayout(const std::string& inputMethod) {
        EXPECT_TRUE(waitUntil(5, [&] { return session_->currentInputMethod() == inputMethod; }))
            << "fcitx5's layout is " << session_->currentInputMethod();
        expectPublished("Layout", inputMethod == "keyboard-ru" ? "ru" : "en");
    }

    void expectPublished(const std::string& property, const std::string& value) {
        EXPECT_TRUE(waitUntil(5, [&] { return session_->publishedStatus(property) == value; }))
            << property << " is published as "
            << session_->publishedStatus(property).value_or("nothing");
    }

    TestKeyboard& keyboard() { return session_->keyboard(); }

    bool onWayland() const { return GetParam().server == DisplayServer::wayland; }
    bool gtk() const { return GetParam().toolkit != Toolkit::qt; }

    std::unique_ptr<Fcitx5Session> session_;
    std::filesystem::path report_;
};

TEST_P(Fcitx5ModuleTest, DoubleShiftRetypesTheLastWordAndReversesIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(open("test "));
    ASSERT_TRUE(keyboard().type("ghbdtn"));
    expectField("test ghbdtn");
    ASSERT_TRUE(keyboard().doubleShift());
    expectField("test привет");
    expectLayout("keyboard-ru");
    // The same gesture again gives the word back, in the layout it had.
    ASSERT_TRUE(keyboard().doubleShift());
    expectField("test ghbdtn");
    expectLayout("keyboard-us");
    // Russian typed in the English layout's place goes the other way, and
    // the next word comes out in the new layout.
    ASSERT_TRUE(keyboard().type(" "));
    ASSERT_TRUE(session_->setInputMethod("keyboard-ru"));
    ASSERT_TRUE(keyboard().type("hello"));
    expectField("test ghbdtn руддщ");
    ASSERT_TRUE(keyboard().doubleShift());
    expectField("test ghbdtn hello");
    expectLayout("keyboard-us");
    ASSERT_TRUE(keyboard().type(" ok"));
    expectField("test ghbdtn hello ok");
}

TEST_P(Fcitx5ModuleTest, KeysTypedRightAfterTheTriggerFollowTheCorrection) {
    ASSERT_NO_FATAL_FAILURE(start());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(open());
    std::string field;
    for (std::string next : {" ok", "d"}) {
        ASSERT_TRUE(keyboard().type("ghbdtn"));
        ASSERT_NO_FATAL_FAILURE(expectField(field + "ghbdtn"));
        ASSERT_TRUE(keyboard().doubleShift());
        // At once, as a user who goes on typing: either the correction is
        // made and the keys follow it (in the layout it switched to), or it
        // is refused and the field holds what was typed.
        ASSERT_TRUE(keyboard().type(next));
        const std::string typed = field + "ghbdtn" + next;
        const std::string corrected = field + "привет" + (next == " ok" ? " щл" : "в");
        std::optional<std::string> seen;
        EXPECT_TRUE(waitUntil(5,
                              [&] {
                                  seen = readFile(report_);
                                  return seen == typed || seen == corrected;
                              }))
            << "the field shows \"" << seen.value_or("") << "\"";
        // The next round starts in English and after a space.
        field = seen.value_or("") + " ";
        ASSERT_TRUE(session_->setInputMethod("keyboard-us"));
        ASSERT_TRUE(keyboard().type(" "));
        ASSERT_NO_FATAL_FAILURE(expectField(field));
    }
}

TEST_P(Fcitx5ModuleTest, DoubleShiftRetypesTheSelection) {
    ASSERT_NO_FATAL_FAILURE(start());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(open("ghbdtn"));
    // Tab to the password field and on, round to the first field: the
    // toolkit selects all its text, the caret at the end.
    ASSERT_NO_FATAL_FAILURE(tabTo(true));
    ASSERT_NO_FATAL_FAILURE(tabTo(false));
    // The toolkit reports the selection a moment after the focus.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(keyboard().doubleShift());
    expectField("привет");
    expectLayout("keyboard-ru");
    // The selection is gone with it: the next word follows.
    ASSERT_TRUE(keyboard().type(" ok"));
    expectField("привет щл");
}

TEST_P(Fcitx5ModuleTest, HotKeysUndoAndRetypeOneCharacter) {
    ASSERT_NO_FATAL_FAILURE(start(
        [](DefaultsStore& store) { store.setBool(ShortcutPreferences::kKeyboardUndoKey, true); }));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(open());
    // Control+Alt+period retypes the one character before the caret.
    ASSERT_TRUE(keyboard().type("ghbdtn b"));
    // The user sees the word before the chord.
    expectField("ghbdtn b");
    ASSERT_TRUE(keyboard().chord({keys::kLeftControl, keys::kLeftAlt}, keys::kPeriod));
    expectField("ghbdtn и");
    // On X11 fcitx5 switches the X keyboard map along with the layout: the
    // next chord waits until that is done.
    expectLayout("keyboard-ru");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Control+Alt+Z takes it back.
    ASSERT_TRUE(keyboard().chord({keys::kLeftControl, keys::kLeftAlt}, keys::kZ));
    expectField("ghbdtn b");
}

TEST_P(Fcitx5ModuleTest, AutomaticCorrectionAfterSpace) {
    ASSERT_NO_FATAL_FAILURE(start(automatic, true));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(keyboard().type("ghbdtn "));
    expectField("привет ");
    expectLayout("keyboard-ru");
    // A word that is right in its layout stays.
    ASSERT_TRUE(keyboard().type("vbh "));
    expectField("привет мир ");
}

TEST_P(Fcitx5ModuleTest, SettingsChangedWhileItRunsTakeEffect) {
    ASSERT_NO_FATAL_FAILURE(start({}, true));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(keyboard().type("ghbdtn "));
    expectField("ghbdtn ");
    // The user turns the automatic mode on in the settings window; the next
    // Space corrects the text before it.
    session_->changeSettings(automatic);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(keyboard().type("rfr "));
    expectField("привет как ");
}

TEST_P(Fcitx5ModuleTest, AnApplicationsModeHoldsForItsFields) {
    // The fixture's identifier: on Wayland its window's application id, which
    // KWin's active window tells (GTK 3 gives its program name there, GTK 4
    // the application's id); on X11 the program name fcitx5 has.
    std::string id = "gtk_fixture.py";
    if (!gtk()) id = "koravel_qt_fixture";
    if (onWayland() && GetParam().toolkit == Toolkit::gtk4) id = "org.koravel.GtkFixture";
    ASSERT_NO_FATAL_FAILURE(start(
        [&](DefaultsStore& store) {
            automatic(store);
            ASSERT_TRUE(CorrectionPreferences(store).setMode(AppCorrectionMode::disabled, id));
        },
        true));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(open());
    // The settings window names the application the mode is taken for.
    expectPublished("Application", id);
    ASSERT_TRUE(keyboard().type("ghbdtn "));
    expectField("ghbdtn ");
    ASSERT_TRUE(keyboard().doubleShift());
    EXPECT_FALSE(waitUntil(1.5, [&] { return readFile(report_) != "ghbdtn "; }))
        << "the field now shows " << readFile(report_).value_or("nothing");
    EXPECT_EQ(session_->currentInputMethod(), "keyboard-us");
}

TEST_P(Fcitx5ModuleTest, PasswordFieldsAreLeftAlone) {
    std::string missing, failure;
    session_ = Fcitx5Session::start(GetParam().server, missing, failure, automatic);
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(session_) << failure;
    ASSERT_NO_FATAL_FAILURE(open("plain"));
    const auto secret = std::filesystem::path(report_.string() + ".secret");
    // A field entered by Tab has all its text selected; the toolkit moves the
    // focus and selects a moment after the key, as a user sees before typing.
    ASSERT_TRUE(keyboard().tap(keys::kTab) && keyboard().sync());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(keyboard().tap(keys::kEnd) && keyboard().sync());
    ASSERT_TRUE(keyboard().type("ghbdtn "));
    expectFile(secret, "hunter2ghbdtn ");
    ASSERT_TRUE(keyboard().doubleShift());
    // Nothing happens, however long one waits for it.
    std::optional<std::string> seen;
    EXPECT_FALSE(waitUntil(1.5, [&] { return readFile(secret) != "hunter2ghbdtn "; }))
        << "the password field now holds " << readFile(secret).value_or("nothing");
    EXPECT_EQ(session_->currentInputMethod(), "keyboard-us");
}

// On X11 the tray application corrects every window itself: while it runs,
// the module lets the keys through, so that no word is corrected twice.
TEST_P(Fcitx5ModuleTest, OnX11TheTrayApplicationDoesTheWorkWhileItRuns) {
    if (onWayland()) GTEST_SKIP() << "on Wayland the tray stands aside for the module";
    ASSERT_NO_FATAL_FAILURE(start());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(open("test "));
    std::shared_ptr<void> tray = session_->ownName("local.ardel.Koravel");
    ASSERT_TRUE(tray);
    expectPublished("StandsAside", "true");
    expectPublished("Status",
                    "Исправляет программа Koravel в трее, метод ввода пропускает клавиши");
    ASSERT_TRUE(keyboard().type("ghbdtn"));
    expectField("test ghbdtn");
    ASSERT_TRUE(keyboard().doubleShift());
    EXPECT_FALSE(waitUntil(1.5, [&] { return readFile(report_) != "test ghbdtn"; }))
        << "the field now holds " << readFile(report_).value_or("nothing");
    EXPECT_EQ(session_->currentInputMethod(), "keyboard-us");
    // The tray quits: the module corrects again.
    tray.reset();
    expectPublished("StandsAside", "false");
    ASSERT_TRUE(keyboard().doubleShift());
    expectField("test привет");
}

INSTANTIATE_TEST_SUITE_P(Toolkits, Fcitx5ModuleTest,
                         ::testing::Values(Setup{DisplayServer::wayland, Toolkit::gtk3},
                                           Setup{DisplayServer::wayland, Toolkit::gtk4},
                                           Setup{DisplayServer::wayland, Toolkit::qt},
                                           Setup{DisplayServer::x11, Toolkit::gtk3},
                                           Setup{DisplayServer::x11, Toolkit::gtk4},
                                           Setup{DisplayServer::x11, Toolkit::qt}),
                         name);

}  // namespace
}  // namespace koravel::testing
