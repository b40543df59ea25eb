#include "ui/qt/settings_view.h"

#include <gtest/gtest.h>

#include <QEasingCurve>
#include <QPushButton>

#include "tests/unit/qtui/qt_fixture.h"
#include "ui/qt/qt_user_interface.h"
#include "ui/qt/settings_window.h"
#include "ui/qt/theme.h"
#include "ui/qt/widgets.h"

namespace koravel::ui {
namespace {

using namespace testing;

class SettingsViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        application();
        auto owned = std::make_unique<FakeSettingsModel>();
        model = owned.get();
        window = std::make_unique<QtSettingsWindow>(std::move(owned));
        window->show();
        settle();
    }

    SettingsView& view() { return window->view(); }

    FakeSettingsModel* model = nullptr;
    std::unique_ptr<QtSettingsWindow> window;
};

TEST_F(SettingsViewTest, WindowShowsItsTextsAtItsFixedSize) {
    EXPECT_EQ(view().windowTitle(), QString("Koravel"));
    EXPECT_EQ(view().size(), QSize(872, 628));
    EXPECT_EQ(view().minimumSize(), view().maximumSize());
    EXPECT_EQ(view().palette().color(QPalette::Window), theme::ink());
    EXPECT_EQ(theme::accent(), QColor::fromRgbF(0.75f, 0.7f, 1.0f));

    const QStringList texts = visibleTexts(&view());
    for (const char* expected : {
             "Koravel",
             "Обзор",
             "Личные правила",
             "Только на этом компьютере",
             "Без отправки текста\nи истории ввода.",
             "RU ↔ EN · LINUX",
             "Раскладка под контролем.",
             "Исправление: Двойной Shift.",
             "Готов к работе",
             "ДВА НАЖАТИЯ. НУЖНЫЕ БУКВЫ.",
             "ghbdtn, vbh",
             "× 2",
             "Выделение → весь фрагмент",
             "Без выделения → последнее слово",
             "Автоисправление",
             "RU ↔ EN по контексту последних слов. Проверка после пробела и короткой паузы.",
             "Поставить на паузу",
             "Временно отключить исправление и горячие клавиши.",
             "РАЗРЕШЕНИЯ LINUX",
             "Текст остаётся на устройстве",
             "Специальные возможности",
             "Мониторинг клавиатуры",
             "Доступ разрешён",
             "Парольные поля пропускаются. В терминалах и редакторах кода автоматика по умолчанию "
             "отключена.",
             "Инструкция ↗",
         }) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_EQ(view().keyCap()->toolTip(), QString("Показать пример преобразования"));
    EXPECT_EQ(view().keyCap()->size(), QSize(68, 68));
    EXPECT_EQ(view().findChild<QWidget*>("sidebar")->width(), 188);
}

TEST_F(SettingsViewTest, PillAndPermissionRowsFollowTheModel) {
    struct Case {
        bool paused, accessibility, monitoring;
        const char* pill;
        QColor dot;
    };
    const Case cases[] = {
        {false, true, true, "Готов к работе", theme::green()},
        {true, true, true, "Пауза", theme::orange()},
        {true, false, false, "Пауза", theme::orange()},
        {false, false, true, "Нужен доступ", theme::orange()},
        {false, true, false, "Нужен доступ", theme::orange()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pill);
        model->paused_ = c.paused;
        model->accessibility_ = c.accessibility;
        model->monitoring_ = c.monitoring;
        model->notify();
        EXPECT_EQ(view().pill()->text(), QString::fromUtf8(c.pill));
        EXPECT_EQ(view().pill()->dotColor(), c.dot);
        EXPECT_EQ(view().pauseSwitch()->isChecked(), c.paused);
        for (auto [row, granted, subtitle] :
             {std::tuple{view().accessibilityRow(), c.accessibility, "Чтобы исправлять текст"},
              std::tuple{view().monitoringRow(), c.monitoring, "Чтобы распознавать ⇧⇧"}}) {
            EXPECT_EQ(row->subtitleText(),
                      QString::fromUtf8(granted ? "Доступ разрешён" : subtitle));
            EXPECT_EQ(row->showsArrow(), !granted);
        }
    }
}

TEST_F(SettingsViewTest, HeaderFollowsTheShortcut) {
    model->correctionShortcut_ = CorrectionShortcut::controlOptionSpace;
    model->notify();
    EXPECT_EQ(view().shortcutLine()->text(), QString("Исправление: Ctrl+Alt+Пробел."));
}

TEST_F(SettingsViewTest, SwitchesCallTheSettersAndShowTheModel) {
    view().automaticSwitch()->click();
    EXPECT_EQ(model->calls, std::vector<std::string>{"setAutomatic(true)"});
    EXPECT_TRUE(view().automaticSwitch()->isChecked());

    // A change that did not happen snaps back to what the model says.
    model->refuseAutomatic_ = true;
    view().automaticSwitch()->click();
    EXPECT_EQ(model->calls.back(), "setAutomatic(false)");
    EXPECT_TRUE(view().automaticSwitch()->isChecked());

    view().pauseSwitch()->click();
    EXPECT_EQ(model->calls.back(), "setPaused(true)");
    EXPECT_EQ(view().pill()->text(), QString("Пауза"));

    // Changes made elsewhere (the status menu) arrive with the refresh.
    model->paused_ = false;
    model->automatic_ = false;
    model->notify();
    EXPECT_FALSE(view().pauseSwitch()->isChecked());
    EXPECT_FALSE(view().automaticSwitch()->isChecked());
}

TEST_F(SettingsViewTest, PermissionRowsAndHelpRunTheirActions) {
    model->accessibility_ = false;
    model->notify();
    view().accessibilityRow()->click();
    view().monitoringRow()->click();  // clickable also when granted
    button(&view(), "Инструкция ↗")->click();
    EXPECT_EQ(model->calls,
              (std::vector<std::string>{"permissions()", "openMonitoring()", "help()"}));
}

TEST_F(SettingsViewTest, KeyCapTogglesTheExampleWithTheEaseInOutFade) {
    ExampleText* example = view().example();
    EXPECT_EQ(example->animation().duration(), 180);
    const QEasingCurve curve = example->animation().easingCurve();
    // Slow at both ends, symmetric, as ease-in-out is.
    EXPECT_LT(curve.valueForProgress(0.2), 0.2);
    EXPECT_GT(curve.valueForProgress(0.8), 0.8);
    EXPECT_NEAR(curve.valueForProgress(0.5), 0.5, 0.01);

    view().keyCap()->click();
    EXPECT_TRUE(view().converted());
    EXPECT_EQ(example->text(), QString("привет, мир"));
    EXPECT_EQ(example->animation().state(), QAbstractAnimation::Running);
    view().keyCap()->click();
    EXPECT_FALSE(view().converted());
    EXPECT_EQ(example->text(), QString("ghbdtn, vbh"));
}

TEST_F(SettingsViewTest, ClosingOnlyHidesAndKeepsState) {
    view().keyCap()->click();
    view().setShowRules(true);
    view().rules()->setPage(RulesView::keys);
    view().move(40, 30);
    const QPoint placed = view().pos();

    EXPECT_EQ(model->shown, std::vector<bool>{true});
    EXPECT_TRUE(view().close());
    settle();
    EXPECT_FALSE(view().isVisible());
    EXPECT_EQ(model->observerCount(), 1u);
    EXPECT_EQ(model->shown, (std::vector<bool>{true, false})) << "the model may stop following";

    window->show();
    settle();
    EXPECT_TRUE(view().isVisible());
    EXPECT_EQ(model->shown, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(view().pos(), placed);
    EXPECT_TRUE(view().converted());
    ASSERT_TRUE(view().showRules());
    EXPECT_EQ(view().rules()->page(), RulesView::keys);
}

TEST_F(SettingsViewTest, RulesEntryOpensAFreshSheetEachTime) {
    EXPECT_FALSE(view().showRules());
    button(&view(), "Личные правила")->click();
    ASSERT_TRUE(view().showRules());
    RulesView* first = view().rules();
    EXPECT_EQ(first->size(), QSize(650, 490));
    first->setPage(RulesView::launch);
    button(first, "Готово")->click();
    EXPECT_FALSE(view().showRules());
    settle();

    button(&view(), "Личные правила")->click();
    ASSERT_NE(view().rules(), nullptr);
    EXPECT_EQ(view().rules()->page(), RulesView::programs);
    EXPECT_EQ(view().rules()->selectedBundle(), "");
    EXPECT_TRUE(view().rules()->knownWordMode());
}

TEST_F(SettingsViewTest, InterfaceMakesWindowsThroughTheAdapter) {
    QtUserInterface ui;
    auto made = ui.createSettingsWindow(std::make_unique<FakeSettingsModel>());
    ASSERT_NE(made, nullptr);
    made->show();
    settle();
    EXPECT_TRUE(static_cast<QtSettingsWindow&>(*made).view().isVisible());
}

}  // namespace
}  // namespace koravel::ui
