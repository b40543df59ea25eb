#pragma once

// The words of the desktop the program runs on: key chords, the names of the
// system's switches and places, and the sentences that name them. One table
// per platform; the build picks one (KORAVEL_MAC_WORDS), everything the user
// sees takes its platform words from `kWords`. Texts are UTF-8.

#include <string_view>

namespace koravel {

struct PlatformWords {
    // The three hot keys as the keyboard labels them.
    std::string_view correctionChord;
    std::string_view undoChord;
    std::string_view characterChord;
    // What the keys page says under the shortcut picker.
    std::string_view keysNote;
    // Where the program's menu is, as in "доступна в <menu>".
    std::string_view menuName;

    // The settings window.
    std::string_view platformCaption;
    std::string_view privacyTitle;
    std::string_view permissionsCaption;
    std::string_view accessibilityPermission;
    std::string_view monitoringPermission;
    std::string_view rulesFootnote;
    std::string_view launchAtLogin;
    std::string_view launchNote;
    std::string_view loginApproval;
    std::string_view loginFailed;

    // Status texts and reports.
    std::string_view needsPermissions;
    std::string_view accessibilityMissing;
    std::string_view monitoringMissing;
    std::string_view fieldUnavailable;
    std::string_view layoutNotSwitched;

    // The permission command's outcome, and what to do where the desktop has
    // no settings program to open.
    std::string_view accessibilityGranted;
    std::string_view accessibilityRefused;
    std::string_view accessibilityInstructions;
    std::string_view monitoringInstructions;
    // How to open the window again when no tray shows the program.
    std::string_view reopenInstructions;

    // The usage help.
    std::string_view dictionaries;
    std::string_view helpPermissions;
    std::string_view helpUnsupportedFields;

    // The update offer.
    std::string_view updateOffer;
};

inline constexpr PlatformWords kMacWords{
    .correctionChord = "⌃⌥Пробел",
    .undoChord = "⌃⌥Z",
    .characterChord = "⌃⌥.",
    .keysNote = "⌃ — Control, ⌥ — Option. Используется только выбранное сочетание.",
    .menuName = "меню ⇧⇧",
    .platformCaption = "RU ↔ EN · MACOS",
    .privacyTitle = "Только на вашем Mac",
    .permissionsCaption = "РАЗРЕШЕНИЯ MACOS",
    .accessibilityPermission = "Универсальный доступ",
    .monitoringPermission = "Мониторинг ввода",
    .rulesFootnote =
        "Правила и словарь хранятся только на этом Mac. Парольные поля и Secure Input "
        "всегда пропускаются.",
    .launchAtLogin = "Запускать вместе с Mac",
    .launchNote = "При входе приложение останется в строке меню.",
    .loginApproval = "Подтвердите автозапуск в настройках macOS → Основные → Объекты входа.",
    .loginFailed = "Проверьте раздел «Основные → Объекты входа» в настройках macOS.",
    .needsPermissions = "Нужны разрешения macOS",
    .accessibilityMissing = "Нужен доступ: Универсальный доступ",
    .monitoringMissing = "Нужен доступ: Мониторинг ввода",
    .fieldUnavailable = "Поле недоступно. Проверьте Универсальный доступ",
    .layoutNotSwitched = "Текст исправлен, но macOS не переключила раскладку",
    .accessibilityGranted = "Универсальный доступ разрешён",
    .accessibilityRefused =
        "Универсальный доступ не разрешён: включите Koravel в настройках macOS "
        "→ Конфиденциальность и безопасность → Универсальный доступ.",
    .accessibilityInstructions =
        "Откройте настройки macOS → Конфиденциальность и безопасность → "
        "Универсальный доступ и включите Koravel.",
    .monitoringInstructions =
        "Откройте настройки macOS → Конфиденциальность и безопасность → "
        "Мониторинг ввода и включите Koravel.",
    .reopenInstructions = "Чтобы снова открыть окно, откройте Koravel ещё раз в Finder.",
    .dictionaries = "по словарям macOS",
    .helpPermissions =
        "Нужны разрешения «Универсальный доступ» и «Мониторинг ввода». После выдачи "
        "доступа перезапустите приложение.",
    .helpUnsupportedFields = "Поля без поддержки Accessibility пропускаются.",
    .updateOffer =
        "Обновление заменит приложение на месте и перезапустит его. Настройки "
        "сохранятся. После обновления macOS может попросить заново разрешить доступ к "
        "клавиатуре.",
};

inline constexpr PlatformWords kLinuxWords{
    .correctionChord = "Ctrl+Alt+Пробел",
    .undoChord = "Ctrl+Alt+Z",
    .characterChord = "Ctrl+Alt+.",
    .keysNote = "Сочетания действуют в любой раскладке. Используется только выбранное сочетание.",
    .menuName = "меню Koravel",
    .platformCaption = "RU ↔ EN · LINUX",
    .privacyTitle = "Только на этом компьютере",
    .permissionsCaption = "РАЗРЕШЕНИЯ LINUX",
    .accessibilityPermission = "Специальные возможности",
    .monitoringPermission = "Мониторинг клавиатуры",
    .rulesFootnote =
        "Правила и словарь хранятся только на этом компьютере. Парольные поля и "
        "защищённый ввод всегда пропускаются.",
    .launchAtLogin = "Запускать при входе в систему",
    .launchNote = "При входе приложение останется в области уведомлений.",
    .loginApproval =
        "Автозапуск Koravel выключен в настройках сеанса: включите его в списке "
        "автозапуска.",
    .loginFailed = "Проверьте, что в папку автозапуска ~/.config/autostart можно записывать.",
    .needsPermissions = "Нужен доступ к тексту и клавиатуре",
    .accessibilityMissing = "Нужен доступ: Специальные возможности",
    .monitoringMissing = "Нет доступа к клавиатуре: нужен сеанс X11 с расширением RECORD",
    .fieldUnavailable = "Поле недоступно. Проверьте специальные возможности",
    .layoutNotSwitched = "Текст исправлен, но система не переключила раскладку",
    .accessibilityGranted = "Специальные возможности включены — Koravel может исправлять текст",
    .accessibilityRefused =
        "Не удалось включить специальные возможности: служба at-spi2 сеанса не "
        "отвечает. Включите их в настройках рабочего стола или установите "
        "пакет at-spi2-core.",
    .accessibilityInstructions =
        "В этом окружении нет своих настроек специальных возможностей: "
        "Koravel включает их сам командой «Разрешить управление "
        "текстом…», а программы, запущенные раньше, нужно перезапустить.",
    .monitoringInstructions =
        "Отдельного разрешения на клавиатуру в X11 не нужно: Koravel читает "
        "её через расширение RECORD. В сеансе Wayland выберите при входе "
        "сеанс X11.",
    .reopenInstructions =
        "Значка в области уведомлений нет: на этом рабочем столе нет панели с "
        "треем. Чтобы снова открыть окно, запустите Koravel ещё раз — из меню "
        "программ или командой koravel.",
    .dictionaries = "по словарям hunspell",
    .helpPermissions =
        "Нужны «Специальные возможности»: команда «Разрешить управление текстом…» "
        "включает их сама. Программы, запущенные до этого, начнут отвечать после "
        "перезапуска.",
    .helpUnsupportedFields = "Поля без поддержки специальных возможностей (AT-SPI) пропускаются.",
    .updateOffer =
        "Обновление заменит приложение на месте и перезапустит его. Настройки "
        "сохранятся.",
};

#if defined(KORAVEL_MAC_WORDS) && KORAVEL_MAC_WORDS
inline constexpr const PlatformWords& kWords = kMacWords;
#else
inline constexpr const PlatformWords& kWords = kLinuxWords;
#endif

}  // namespace koravel
