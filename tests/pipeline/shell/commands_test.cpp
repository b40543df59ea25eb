#include "main/app/app.h"
#include "main/base/platform_words.h"
#include "main/settings/settings_model.h"
#include "tests/pipeline/shell/shell_fixture.h"

namespace koravel::testing {
namespace {

std::u16string text(sim::SimApplication& editor) {
    return editor.focusedElement()->value();
}

class ShellCommandsTest : public ShellTest {
  protected:
    void SetUp() override {
        launch({"--background"});
        editor.focusedElement()->setText(u"ghbdtn", TextRange{6, 0});
        desktop.runFor(1.0);
    }
    // The user presses Control+Option+period (single-character correction).
    void pressPeriod() {
        desktop.hotKeys.press(key::kPeriod, hotkey_modifier::kControlOption);
        desktop.runUntilIdle();
    }
};

TEST_F(ShellCommandsTest, TogglingAutomaticTwiceRestoresTheStoredValue) {
    sim::SimMenuItem& automatic = row("Автоисправление RU ↔ EN");
    const int64_t generation = app->pipeline().scheduling().generation();

    EXPECT_TRUE(automatic.choose());
    EXPECT_TRUE(app->pipeline().switches().automatic());
    EXPECT_TRUE(automatic.checked());
    EXPECT_EQ(desktop.defaults.boolValue("autoEnabled"), true);
    EXPECT_EQ(lastReport(), "Автоисправление включено");
    EXPECT_EQ(status().imageDescription, "Автоисправление включено");

    EXPECT_TRUE(automatic.choose());
    EXPECT_FALSE(app->pipeline().switches().automatic());
    EXPECT_FALSE(automatic.checked());
    EXPECT_EQ(desktop.defaults.boolValue("autoEnabled"), false);
    EXPECT_EQ(lastReport(), "Автоисправление выключено");
    EXPECT_EQ(app->pipeline().scheduling().generation(), generation + 2);

    // The stored switch is what the next start reads.
    app->shell().toggleAuto();
    App next(platform);
    EXPECT_TRUE(next.pipeline().switches().automatic());
}

TEST_F(ShellCommandsTest, PauseIsShownAndNotStored) {
    sim::SimMenuItem& pause = row("Пауза");
    const int64_t generation = app->pipeline().scheduling().generation();
    const size_t reported = reports().size();

    EXPECT_TRUE(pause.choose());
    EXPECT_TRUE(app->pipeline().switches().paused());
    EXPECT_TRUE(pause.checked());
    EXPECT_EQ(status().imageDescription, "Пауза");
    EXPECT_EQ(status().symbolName, "pause.circle");
    EXPECT_EQ(reports().size(), reported) << "pausing reports nothing";

    EXPECT_TRUE(pause.choose());
    EXPECT_FALSE(app->pipeline().switches().paused());
    EXPECT_FALSE(pause.checked());
    EXPECT_EQ(status().imageDescription, "Ручное исправление");
    EXPECT_EQ(app->pipeline().scheduling().generation(), generation + 2);
    EXPECT_FALSE(desktop.defaults.value("paused").has_value());
}

TEST_F(ShellCommandsTest, HotKeyWhilePausedNeverReachesTheGate) {
    app->shell().togglePause();
    const int64_t generation = app->pipeline().scheduling().generation();
    pressPeriod();
    EXPECT_EQ(text(editor), u"ghbdtn");
    EXPECT_FALSE(app->shell().shortcutGate().lastAction.has_value());
    EXPECT_EQ(app->pipeline().scheduling().generation(), generation);

    // Resumed within the gate's window of that press: the next press counts.
    desktop.runFor(0.1);
    app->shell().togglePause();
    pressPeriod();
    EXPECT_EQ(text(editor), u"ghbdtт");
}

TEST_F(ShellCommandsTest, GateDropsAQuickRepeatOfTheSameHotKey) {
    pressPeriod();
    EXPECT_EQ(text(editor), u"ghbdtт");
    const int64_t generation = app->pipeline().scheduling().generation();
    desktop.runFor(0.1);
    pressPeriod();
    EXPECT_EQ(text(editor), u"ghbdtт") << "the repeat is dropped";
    EXPECT_EQ(app->pipeline().scheduling().generation(), generation);
    desktop.runFor(0.3);
    pressPeriod();
    EXPECT_NE(text(editor), u"ghbdtт") << "accepted again after the window";
}

TEST_F(ShellCommandsTest, HotKeysDispatchByIdentifier) {
    struct Case {
        const char* name;
        uint32_t identifier;
        std::u16string text;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"correction", 1, u"привет",
         "Раскладка исправлена · повторите Двойной Shift для обратной замены"},
        {"undo with nothing to undo", 2, u"ghbdtn", "Отмена недоступна: текст или поле изменились"},
        {"single character", 3, u"ghbdtт", nullptr},
        {"unknown identifier", 9, u"ghbdtn", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.focusedElement()->setText(u"ghbdtn", TextRange{6, 0});
        desktop.runFor(1.0);
        const int64_t generation = app->pipeline().scheduling().generation();
        const size_t reported = reports().size();
        app->shell().performHotKey(c.identifier);
        desktop.runFor(1.0);
        EXPECT_EQ(text(editor), c.text);
        EXPECT_GE(app->pipeline().scheduling().generation(), generation + 1)
            << "every accepted key voids pending work";
        if (c.report) {
            EXPECT_EQ(lastReport(), c.report);
        } else if (c.identifier == 9) {
            EXPECT_EQ(reports().size(), reported);
        }
    }
}

TEST_F(ShellCommandsTest, MenuRowsRunTheirCommands) {
    EXPECT_FALSE(infoRow().choose());

    const int prompts = desktop.accessibility.trustPrompts;
    EXPECT_TRUE(row("Разрешить управление текстом…").choose());
    EXPECT_EQ(desktop.accessibility.trustPrompts, prompts + 1);
    EXPECT_EQ(lastReport(), "Специальные возможности включены — Koravel может исправлять текст");
    EXPECT_EQ(status().imageDescription, "Ручное исправление") << "nothing else changes";

    EXPECT_TRUE(row("Исправить символ слева от курсора · Ctrl+Alt+.").choose());
    desktop.runFor(0.5);
    EXPECT_EQ(text(editor), u"ghbdtт");

    EXPECT_TRUE(row("Подключить клавиатуру повторно").choose());
    EXPECT_EQ(desktop.keyboard.liveTaps(), 1u) << "one tap, however often asked";

    EXPECT_TRUE(row("Отменить последнее исправление").choose());
    desktop.runFor(0.5);
    EXPECT_EQ(text(editor), u"ghbdtn");
    EXPECT_EQ(lastReport(), "Исправление отменено");

    EXPECT_FALSE(desktop.ui.terminateRequested);
    EXPECT_TRUE(row("Завершить Koravel").choose());
    EXPECT_TRUE(desktop.ui.terminateRequested);
}

TEST_F(ShellCommandsTest, HelpNamesTheCurrentShortcut) {
    const std::string rest =
        ". Без выделения исправится последнее слово перед курсором. Повторное сочетание "
        "возвращает раскладку. Настройка клавиш — в «Личные правила → Клавиши».\n\n"
        "Автоматика проверяет до 12 завершённых слов текущей строки по пробелу и после короткой "
        "паузы. Соседние слова помогают различить одиночные буквы RU/EN; правильные слова, адреса "
        "и числа сохраняются. Анализ локальный, по словарям hunspell, без облачного ИИ. Для "
        "терминалов, редакторов кода и менеджеров паролей она по умолчанию отключена.\n\n"
        "Нужны «Специальные возможности»: команда «Разрешить управление текстом…» включает их "
        "сама. Программы, запущенные до этого, начнут отвечать после перезапуска.\n\n"
        "Текст обрабатывается в памяти, не отправляется в сеть и не записывается в файлы. Поля без "
        "поддержки специальных возможностей (AT-SPI) пропускаются. Используйте один "
        "переключатель раскладки одновременно.";
    for (CorrectionShortcut shortcut : kAllCorrectionShortcuts) {
        SCOPED_TRACE(std::string(rawValue(shortcut)));
        app->pipeline().shortcutPreferences().setCorrection(shortcut);
        desktop.ui.alerts.clear();
        EXPECT_TRUE(row("Как пользоваться…").choose());
        ASSERT_EQ(desktop.ui.alerts.size(), 1u);
        const Alert& alert = desktop.ui.alerts[0];
        EXPECT_EQ(alert.messageText, "Koravel");
        EXPECT_TRUE(alert.buttons.empty()) << "the platform's single default button";
        EXPECT_EQ(alert.informativeText,
                  "Выделите текст и используйте " + std::string(title(shortcut)) + rest);
    }
    EXPECT_TRUE(desktop.ui.alerts[0].informativeText.starts_with(
        "Выделите текст и используйте Ctrl+Alt+Пробел. Без выделения"));
}

}  // namespace
}  // namespace koravel::testing

namespace koravel::testing {
namespace {

constexpr const char* kAccessibilityPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
constexpr const char* kMonitoringPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent";

// The permission command and the monitoring row never fail silently: a switch
// that stays off is told (once), and where the desktop has no settings
// program the window says what to do.
TEST_F(ShellCommandsTest, PermissionsConfirmOrSayWhatToDo) {
    const std::string refused(kWords.accessibilityRefused);
    const std::string instructions(kWords.accessibilityInstructions);
    struct Case {
        const char* name;
        bool settingsProgram;
        std::vector<std::string> urls;
        std::vector<std::string> notices;
    } cases[] = {
        {"the desktop has accessibility settings", true, {kAccessibilityPane}, {refused}},
        {"it has none", false, {}, {refused, instructions}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimDesktop fresh;
        Platform services = fresh.platform();
        fresh.accessibility.trusted = false;
        fresh.workspace.openURLFails = !c.settingsProgram;
        App shell(services);
        shell.start();
        const int windows = fresh.ui.settingsWindowShown;
        for (int twice = 0; twice < 2; ++twice)
            shell.shell().permissions();
        EXPECT_EQ(fresh.accessibility.trustPrompts, 2);
        ASSERT_EQ(fresh.notifications.posted.size(), 1u) << "told once";
        EXPECT_EQ(fresh.notifications.posted[0].body, refused);
        EXPECT_EQ(shell.shell().notices(), c.notices);
        ASSERT_NE(shell.shell().settingsModel(), nullptr);
        EXPECT_EQ(shell.shell().settingsModel()->notices(), c.notices);
        if (c.settingsProgram) {
            EXPECT_EQ(fresh.workspace.openedURLs, (std::vector<std::string>{c.urls[0], c.urls[0]}));
            EXPECT_EQ(fresh.ui.settingsWindowShown, windows);
        } else {
            EXPECT_GT(fresh.ui.settingsWindowShown, windows) << "the window shows what to do";
        }
    }
}

TEST_F(ShellCommandsTest, MonitoringRowOpensKeyboardSettingsOrExplains) {
    app->shell().openMonitoring();
    EXPECT_EQ(desktop.workspace.openedURLs, std::vector<std::string>{kMonitoringPane});
    EXPECT_TRUE(app->shell().notices().empty());

    desktop.workspace.openURLFails = true;
    app->shell().openMonitoring();
    EXPECT_EQ(app->shell().notices(),
              std::vector<std::string>{std::string(kWords.monitoringInstructions)});
    EXPECT_TRUE(desktop.notifications.posted.empty()) << "an instruction, not a failure";
}

TEST_F(ShellCommandsTest, HelpAskedAgainWhileOpenIsBroughtForward) {
    int nested = 0;
    desktop.ui.whileAlertShown = [&](const Alert&) {
        // The menu stays usable while the alert runs its own loop.
        if (nested++ < 2) {
            EXPECT_TRUE(row("Как пользоваться…").choose());
        }
    };
    EXPECT_TRUE(row("Как пользоваться…").choose());
    EXPECT_EQ(desktop.ui.alerts.size(), 1u) << "one alert, not a stack";
    EXPECT_EQ(desktop.ui.modalRaises, 1);
    desktop.ui.whileAlertShown = {};
    EXPECT_TRUE(row("Как пользоваться…").choose());
    EXPECT_EQ(desktop.ui.alerts.size(), 2u) << "once closed, it opens again";
}

TEST_F(ShellCommandsTest, ClosingTheWindowWithoutATraySaysHowToOpenItAgain) {
    app->shell().showSettings();
    ASSERT_TRUE(desktop.ui.closeSettingsWindow());
    EXPECT_TRUE(desktop.ui.alerts.empty()) << "the tray shows the program";

    desktop.ui.statusItem()->shown = false;  // the tray went away
    ASSERT_TRUE(desktop.ui.closeSettingsWindow());
    ASSERT_EQ(desktop.ui.alerts.size(), 1u);
    EXPECT_EQ(desktop.ui.alerts[0].informativeText, std::string(kWords.reopenInstructions));

    EXPECT_TRUE(app->shell().reopen(false));
    EXPECT_EQ(desktop.ui.settingsWindowsCreated, 1) << "the same window comes back";
}

}  // namespace
}  // namespace koravel::testing
