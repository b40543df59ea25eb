// The permission request, the system settings, the keyboard-conflict check and
// the usage help.

#include "main/app/shell.h"
#include "main/app/shell_texts.h"
#include "main/base/platform_words.h"

namespace koravel {

void Shell::permissions() {
    // Where the system asks the user itself, its prompt shows only while the
    // program is not trusted; where the program may switch accessibility on
    // itself (the accessibility bus's switch), this is that switch.
    platform_.accessibility.promptForTrust();
    if (platform_.accessibility.isTrusted()) {
        report(kWords.accessibilityGranted);
        return;
    }
    tellUser(kWords.accessibilityRefused);
    openSettingsPane(shell::kAccessibilityPane, kWords.accessibilityInstructions);
}

void Shell::openMonitoring() {
    openSettingsPane(shell::kInputMonitoringPane, kWords.monitoringInstructions);
}

void Shell::openSettingsPane(std::string_view address, std::string_view instructions) {
    if (platform_.workspace.openURL(address)) return;
    addNotice(instructions);
    showSettings();
}

void Shell::checkKeyboardConflict() {
    const bool conflict =
        !platform_.workspace.runningApplications(shell::kConflictingBundleIdentifier).empty();
    pipeline_.switches().setKeyboardConflict(conflict);
    if (conflict) {
        report(shell::kConflict);
    } else {
        updateIndicator();
    }
}

std::string usageHelp(CorrectionShortcut shortcut) {
    return "Выделите текст и используйте " + std::string(title(shortcut)) +
           ". Без выделения исправится последнее слово перед курсором. Повторное сочетание "
           "возвращает раскладку. Настройка клавиш — в «Личные правила → Клавиши»."
           "\n\n"
           "Автоматика проверяет до 12 завершённых слов текущей строки по пробелу и после короткой "
           "паузы. Соседние слова помогают различить одиночные буквы RU/EN; правильные слова, "
           "адреса и числа сохраняются. Анализ локальный, " +
           std::string(kWords.dictionaries) +
           ", без облачного ИИ. Для терминалов, редакторов кода и менеджеров паролей она по "
           "умолчанию отключена."
           "\n\n" +
           std::string(kWords.helpPermissions) +
           "\n\n"
           "Текст обрабатывается в памяти, не отправляется в сеть и не записывается в файлы. " +
           std::string(kWords.helpUnsupportedFields) +
           " Используйте один переключатель раскладки одновременно.";
}

void Shell::help() {
    // The alert runs a loop of its own, in which the menu can ask again.
    if (helpShown_) {
        platform_.userInterface.raiseModal();
        return;
    }
    Alert alert;
    alert.messageText = "Koravel";
    alert.informativeText = usageHelp(pipeline_.shortcutPreferences().correction());
    helpShown_ = true;
    platform_.userInterface.runModal(alert);
    helpShown_ = false;
}

void Shell::settingsWindowClosed() {
    // Without a tray the closed window leaves nothing on screen to come back by.
    if (status_ && status_->isVisible()) return;
    platform_.userInterface.runModal(
        Alert{std::string(shell::kNoTrayTitle), std::string(kWords.reopenInstructions), {}});
}

}  // namespace koravel
