// The permission request, the keyboard-conflict check and the usage help.

#include "main/app/shell.h"
#include "main/app/shell_texts.h"

namespace koravel {

void Shell::permissions() {
    // The system shows its own prompt only while the program is not trusted.
    platform_.accessibility.promptForTrust();
    platform_.workspace.openURL(shell::kAccessibilityPane);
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

void Shell::help() {
    Alert alert;
    alert.messageText = "Koravel";
    alert.informativeText =
        "Выделите текст и используйте " +
        std::string(title(pipeline_.shortcutPreferences().correction())) +
        ". Без выделения исправится последнее слово перед курсором. Повторное сочетание "
        "возвращает раскладку. Настройка клавиш — в «Личные правила → Клавиши»."
        "\n\n"
        "Автоматика проверяет до 12 завершённых слов текущей строки по пробелу и после короткой "
        "паузы. Соседние слова помогают различить одиночные буквы RU/EN; правильные слова, "
        "адреса и числа сохраняются. Анализ локальный, по словарям macOS, без облачного ИИ. Для "
        "терминалов, редакторов кода и менеджеров паролей она по умолчанию отключена."
        "\n\n"
        "Нужны разрешения «Универсальный доступ» и «Мониторинг ввода». После выдачи доступа "
        "перезапустите приложение."
        "\n\n"
        "Текст обрабатывается в памяти, не отправляется в сеть и не записывается в файлы. Поля без "
        "поддержки Accessibility пропускаются. Используйте один переключатель раскладки "
        "одновременно.";
    platform_.userInterface.runModal(alert);
}

}  // namespace koravel
