#include "ui/qt/engine_status_line.h"

#include "tests/unit/qtui/fake_engine.h"

namespace koravel::ui {
namespace {

using testing::FakeEngine;
using testing::PrivateBus;
using testing::waitFor;

TEST(EngineStatusLine, SaysWhichApplicationOrThatTheDefaultModeApplies) {
    EXPECT_EQ(
        EngineStatusLine::describe({{"Layout", "ru"}, {"Application", "org.gnome.TextEditor"}}),
        "GNOME Wayland: исправляет метод ввода Koravel, слежение за клавиатурой X11 отключено. "
        "Раскладка RU · org.gnome.TextEditor");
    EXPECT_EQ(EngineStatusLine::describe({{"Layout", "en"}, {"Application", ""}}),
              "GNOME Wayland: исправляет метод ввода Koravel, слежение за клавиатурой X11 "
              "отключено. Раскладка EN. Приложение не определяется — действует режим по "
              "умолчанию");
    EXPECT_EQ(EngineStatusLine::describe(
                  {{"Layout", "ru"}, {"Application", "org.kde.kwrite"}, {"Framework", "fcitx5"}}),
              "fcitx5: исправляет метод ввода Koravel, слежение за клавиатурой X11 отключено. "
              "Раскладка RU · org.kde.kwrite");
    // On X11 the input method lets the keys through while this program runs.
    EXPECT_EQ(EngineStatusLine::describe(
                  {{"Layout", "ru"}, {"Application", "org.gnome.gedit"}, {"StandsAside", true}}),
              "IBus: метод ввода Koravel пропускает клавиши, исправляет эта программа через "
              "клавиатуру X11");
    EXPECT_EQ(EngineStatusLine::describe(
                  {{"Layout", "en"}, {"Framework", "fcitx5"}, {"StandsAside", true}}),
              "fcitx5: метод ввода Koravel пропускает клавиши, исправляет эта программа через "
              "клавиатуру X11");
}

TEST(EngineStatusLine, FollowsTheEngineOnTheBusAndHidesWithoutIt) {
    testing::application();
    PrivateBus bus("koravel-engine-line-test");
    if (!bus.connected()) GTEST_SKIP() << "dbus-daemon is not installed";
    EngineStatusLine line(bus.connection());
    EXPECT_TRUE(line.isHidden());

    FakeEngine engine;
    ASSERT_TRUE(engine.start(bus.connection()));
    ASSERT_TRUE(waitFor([&] { return !line.isHidden(); }));
    EXPECT_TRUE(line.text().contains("Раскладка EN. Приложение не определяется"));

    engine.change(bus.connection(), "Application", "org.gnome.gedit");
    engine.change(bus.connection(), "Layout", "ru");
    ASSERT_TRUE(waitFor([&] { return line.text().endsWith("Раскладка RU · org.gnome.gedit"); }))
        << line.text().toStdString();

    engine.stop(bus.connection());
    EXPECT_TRUE(waitFor([&] { return line.isHidden(); }));
}

}  // namespace
}  // namespace koravel::ui
