// The fcitx5 module in the user's fcitx5: under KWin on Wayland and on X11,
// with GTK 3, GTK 4 and Qt text fields, typed into as a user types.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/child_processes.h"
#include "tests/wayland/fcitx5_session.h"

namespace koravel::testing {
namespace {

enum class Toolkit { gtk3, gtk4, qt };

struct Setup {
    DisplayServer server;
    Toolkit toolkit;
};

std::string name(const ::testing::TestParamInfo<Setup>& info) {
    std::string server = info.param.server == DisplayServer::wayland ? "Wayland" : "X11";
    const char* toolkits[] = {"Gtk3", "Gtk4", "Qt"};
    return server + toolkits[int(info.param.toolkit)];
}

class Fcitx5ModuleTest : public ::testing::TestWithParam<Setup> {
  protected:
    void SetUp() override {
        std::string missing, failure;
        if (GetParam().toolkit != Toolkit::qt && !std::filesystem::exists("/usr/bin/python3"))
            GTEST_SKIP() << "python3 is not installed";
        session_ = Fcitx5Session::start(GetParam().server, missing, failure);
        if (!missing.empty()) GTEST_SKIP() << missing;
        ASSERT_TRUE(session_) << failure;
    }

    // Starts the fixture application with `text` in its focused field and
    // waits until the field has the keyboard focus.
    void open(const std::string& text = "") {
        report_ = session_->root() / "report";
        std::vector<std::string> argv;
        switch (GetParam().toolkit) {
            case Toolkit::gtk3:
            case Toolkit::gtk4:
                argv = {"/usr/bin/python3", KORAVEL_GTK_FIXTURE,
                        GetParam().toolkit == Toolkit::gtk3 ? "3" : "4", report_.string(), text};
                break;
            case Toolkit::qt:
                argv = {KORAVEL_QT_FIXTURE, text, "--report=" + report_.string()};
                break;
        }
        ASSERT_GT(session_->spawn(argv), 0);
        std::optional<std::string> seen;
        ASSERT_TRUE(waitForContent(report_, text, 20, &seen))
            << "the fixture did not start; its field shows " << seen.value_or("nothing");
        // The field is ready for keys once fcitx5 serves it.
        ASSERT_TRUE(waitUntil(
            20, [&] { return session_->debugInfo().find("focus:1") != std::string::npos; }))
            << "no input context got the focus\n"
            << session_->debugInfo();
    }

    // The focused field shows exactly `expected` within a few seconds.
    void expectField(const std::string& expected) {
        std::optional<std::string> seen;
        EXPECT_TRUE(waitForContent(report_, expected, 5, &seen))
            << "the field shows \"" << seen.value_or("") << "\"\n"
            << session_->debugInfo();
    }

    TestKeyboard& keyboard() { return session_->keyboard(); }

    std::unique_ptr<Fcitx5Session> session_;
    std::filesystem::path report_;
};

TEST_P(Fcitx5ModuleTest, DoubleShiftRetypesTheLastWordAndSwitchesTheLayout) {
    open();
    ASSERT_TRUE(keyboard().type("ghbdtn"));
    expectField("ghbdtn");
    ASSERT_TRUE(keyboard().doubleShift());
    expectField("привет");
    EXPECT_TRUE(waitUntil(5, [&] { return session_->currentInputMethod() == "keyboard-ru"; }));
    // The next word comes out in Russian.
    ASSERT_TRUE(keyboard().type(" vbh"));
    expectField("привет мир");
}

TEST_P(Fcitx5ModuleTest, KeysReachTheFieldThroughFcitx5Layouts) {
    open();
    ASSERT_TRUE(keyboard().type("gh"));
    expectField("gh");
    ASSERT_TRUE(session_->setInputMethod("keyboard-ru"));
    ASSERT_TRUE(keyboard().type("gh"));
    expectField("ghпр");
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
