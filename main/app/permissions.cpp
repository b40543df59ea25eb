// The permission request, the keyboard-conflict check and the usage help.

#include "main/app/app.h"
#include "main/app/shell_texts.h"

namespace koravel {

void App::permissions() {
    // The system shows its own prompt only while the program is not trusted.
    accessibility_.promptForTrust();
    workspace_.openURL(shell::kAccessibilityPane);
}

void App::checkKeyboardConflict() {
    keyboardConflict = !workspace_.runningApplications(shell::kConflictingBundleIdentifier).empty();
    if (keyboardConflict) {
        report(shell::kConflict);
    } else {
        updateIndicator();
    }
}

void App::help() {
    Alert alert;
    alert.messageText = "Koravel";
    alert.informativeText =
        "Выделите текст и используйте " + std::string(title(shortcutPreferences.correction())) +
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
    userInterface_.runModal(alert);
}

}  // namespace koravel
