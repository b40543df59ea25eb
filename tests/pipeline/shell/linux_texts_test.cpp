// Every text the shell of the Linux build shows (the menu, the indicator, the
// status messages, the alerts, the notifications and the window's notices)
// speaks of Linux, walked through the states that show each of them.

#include "main/app/app.h"
#include "main/settings/settings_model.h"
#include "tests/pipeline/shell/shell_fixture.h"
#include "tests/support/foreign_words.h"

namespace koravel::testing {
namespace {

class LinuxTextsTest : public ShellTest {
  protected:
    std::vector<std::string> shown;

    // What the tray shows now: the menu and the status item.
    void collectTray() {
        sim::SimStatusItem* item = desktop.ui.statusItem();
        ASSERT_NE(item, nullptr);
        shown.insert(shown.end(), {item->title, item->imageDescription, item->currentToolTip,
                                   item->accessibilityLabel});
        for (const std::string& title : item->simMenu()->titles())
            shown.push_back(title);
    }
};

TEST_F(LinuxTextsTest, ShellSpeaksLinuxInEveryState) {
    // The three chords taken, the user's choice of both, nothing granted.
    for (int64_t code : {key::kPeriod, key::kSpace, key::kZ})
        desktop.hotKeys.takeByOtherProgram(code, hotkey_modifier::kControlOption);
    ShortcutPreferences stored(desktop.defaults);
    stored.setCorrection(CorrectionShortcut::controlOptionSpace);
    stored.setKeyboardUndo(true);
    desktop.accessibility.trusted = false;
    desktop.keyboard.listenPermitted = false;
    desktop.workspace.openURLFails = true;
    desktop.loginItems.registerFails = true;
    launch({});
    collectTray();

    Shell& shell = app->shell();
    shell.permissions();
    shell.openMonitoring();
    shell.help();
    row("Исправить символ слева от курсора · Ctrl+Alt+.").choose();
    ASSERT_NE(shell.settingsModel(), nullptr);
    SettingsModel& model = *shell.settingsModel();
    model.setShortcut(CorrectionShortcut::controlOptionSpace);
    shown.push_back(model.shortcutError());
    model.setKeyboardUndo(true);
    shown.push_back(model.shortcutError());
    model.setLogin(true);
    desktop.ui.statusItem()->shown = false;
    desktop.ui.closeSettingsWindow();

    // Granted and working again: the indicator's other states.
    desktop.accessibility.trusted = true;
    desktop.keyboard.listenPermitted = true;
    for (auto command : {&Shell::togglePause, &Shell::togglePause, &Shell::toggleAuto}) {
        (shell.*command)();
        collectTray();
    }

    for (const Alert& alert : desktop.ui.alerts)
        shown.insert(shown.end(), {alert.messageText, alert.informativeText});
    for (const auto& posted : desktop.notifications.posted)
        shown.insert(shown.end(), {posted.title, posted.body});
    shown.insert(shown.end(), shell.notices().begin(), shell.notices().end());
    shown.insert(shown.end(), desktop.process.errorLines.begin(), desktop.process.errorLines.end());

    for (const std::string& text : shown) {
        const std::optional<std::string> word = foreignWord(text);
        EXPECT_FALSE(word) << "\"" << text << "\" says " << *word;
    }
    // The walk met the texts that named another system before.
    const std::string all = [&] {
        std::string joined;
        for (const std::string& text : shown)
            joined += text + "\n";
        return joined;
    }();
    for (const char* linux :
         {"Нужен доступ к тексту и клавиатуре", "Ctrl+Alt+.", "hunspell", "Специальные возможности",
          "Ctrl+Alt+Z занят", "~/.config/autostart", "области уведомлений"}) {
        EXPECT_NE(all.find(linux), std::string::npos) << linux;
    }
}

}  // namespace
}  // namespace koravel::testing
