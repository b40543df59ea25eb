#pragma once

// The texts, addresses and identifiers of the application shell.

#include <string_view>

namespace koravel::shell {

// The bundle identifier used when the executable runs outside a bundle; also
// the one that enables the updater.
inline constexpr std::string_view kDefaultBundleIdentifier = "local.ardel.Koravel";

// Another keyboard-layout utility whose hot keys collide with ours.
inline constexpr std::string_view kConflictingBundleIdentifier = "com.devdanpro.LangSwitcher";

// The system's settings of the accessibility permission and of keyboard
// monitoring (on Linux the desktop's accessibility and keyboard settings).
inline constexpr std::string_view kAccessibilityPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
inline constexpr std::string_view kInputMonitoringPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent";

// Command-line switches read at startup.
inline constexpr std::string_view kBackgroundArgument = "--background";
inline constexpr std::string_view kNativeAcceptanceArgument = "--native-acceptance";
inline constexpr std::string_view kCompatibilityAcceptancePrefix = "--compatibility-acceptance=";

// Menu rows.
inline constexpr std::string_view kInfoTitle = "Исправление: выделение / последнее слово";
inline constexpr std::string_view kOpenTitle = "Открыть Koravel…";
inline constexpr std::string_view kAutoTitle = "Автоисправление RU ↔ EN";
inline constexpr std::string_view kPauseTitle = "Пауза";
// Followed by the chord.
inline constexpr std::string_view kCharacterTitle = "Исправить символ слева от курсора · ";
inline constexpr std::string_view kUndoTitle = "Отменить последнее исправление";
inline constexpr std::string_view kPermissionsTitle = "Разрешить управление текстом…";
inline constexpr std::string_view kReconnectTitle = "Подключить клавиатуру повторно";
inline constexpr std::string_view kHelpTitle = "Как пользоваться…";
inline constexpr std::string_view kCheckUpdatesTitle = "Проверить обновления…";
inline constexpr std::string_view kAutomaticUpdatesTitle = "Автоматически проверять обновления";
// In place of the two update rows when the system's packages bring updates.
inline constexpr std::string_view kPackageUpdatesTitle = "Обновления приходят с пакетами системы";
inline constexpr std::string_view kQuitTitle = "Завершить Koravel";

// Status messages.
inline constexpr std::string_view kAutoOn = "Автоисправление включено";
inline constexpr std::string_view kAutoOff = "Автоисправление выключено";
// After the chord.
inline constexpr std::string_view kCharacterKeyTaken =
    " занято: исправление символа доступно в меню";
inline constexpr std::string_view kCorrectionKeyTaken =
    "Горячая клавиша занята — используйте двойной Shift";
inline constexpr std::string_view kUndoKeyTaken = "Клавиша отмены занята — отмена доступна в меню";
inline constexpr std::string_view kNoTrayTitle = "Koravel продолжает работать";
inline constexpr std::string_view kConflict =
    "Конфликт клавиш: завершите оригинальный Lang Switcher";

}  // namespace koravel::shell
