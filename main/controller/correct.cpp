// App::correct: the manual, single-character and automatic correction of the
// focused field, with the learning of words neither dictionary knows.

#include "main/app/app.h"
#include "main/controller/word_check.h"
#include "main/engine/automatic_correction.h"
#include "main/engine/layout.h"
#include "main/engine/unicode.h"
#include "main/rules/correction_shortcut.h"

namespace koravel {

namespace {

namespace status {
inline constexpr std::string_view kConflict = "Сначала завершите оригинальный Lang Switcher";
inline constexpr std::string_view kFieldUnavailable =
    "Поле недоступно. Проверьте Универсальный доступ";
inline constexpr std::string_view kDisabled = "Для этого приложения исправление отключено";
inline constexpr std::string_view kNoWord = "Нет слова перед курсором";
inline constexpr std::string_view kNothingToReplace =
    "Этот символ совпадает в RU/EN — заменять нечего";
inline constexpr std::string_view kReplacementFailed =
    "Не удалось безопасно заменить текст в этом поле";
inline constexpr std::string_view kNotSwitched =
    "Текст исправлен, но macOS не переключила раскладку";
inline constexpr std::string_view kAutomaticSuccess = "Автоматически исправлено · отмена в меню ⇧⇧";
}  // namespace status

// At least three characters, all of them letters.
bool learnable(std::u16string_view word) {
    std::vector<TextRange> characters = unicode::graphemes(word);
    if (characters.size() < 3) return false;
    for (const TextRange& character : characters) {
        if (!unicode::isLetter(word.substr(static_cast<size_t>(character.location),
                                           static_cast<size_t>(character.length))))
            return false;
    }
    return true;
}

std::u16string textIn(const std::u16string& value, TextRange range) {
    return value.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
}

}  // namespace

std::unique_ptr<KeyboardHold> App::holdForCorrection() {
    if (gestureHold_) return std::move(gestureHold_);
    return keyboard_.holdKeyboard();
}

bool App::actedSinceTrigger() const {
    return tapActions_->load() != gestureActions_.value_or(handledActions_);
}

bool App::validWord(std::u16string_view word, const Language& language) {
    return koravel::validWord(preferences, spellChecker_, word, language);
}

void App::correct(bool automatic, bool character) {
    // Automatic problems are recorded in automaticDiagnostic, never reported.
    auto fail = [&](std::string_view message) {
        if (!automatic) report(message, true);
    };
    // 1.
    if (automatic) {
        automaticDiagnostic = "checking";
    } else {
        pendingAutomaticField.reset();
    }
    // Nothing the user types from here on reaches the field before the
    // correction is done. What reached it since the trigger is the user's own
    // text, and is not converted.
    const std::unique_ptr<KeyboardHold> hold = holdForCorrection();
    const bool acted = actedSinceTrigger();
    gestureActions_.reset();
    // 2.-3.
    if (keyboardConflict) return fail(status::kConflict);
    if (acted) return fail(status::kReplacementFailed);
    std::optional<Field> snapshot = paused ? std::nullopt : field();
    if (!snapshot) return fail(status::kFieldUnavailable);
    const Field& f = *snapshot;
    const std::u16string& value = f.value;
    const TextRange selected = f.range;
    // 4.-5.
    std::optional<std::string> bundleIdentifier = frontmostBundleIdentifier();
    if (!bundleIdentifier) return;
    const AppCorrectionMode mode = preferences.mode(*bundleIdentifier, excluded);
    if (mode == AppCorrectionMode::disabled) return fail(status::kDisabled);

    TextRange target;
    std::u16string replacement;
    if (automatic) {
        // 6.
        if (mode != AppCorrectionMode::automatic) return;
        int64_t lowerBound = 0;
        if (automaticUndoPrefix) {
            if (sameElement(*automaticUndoPrefix, f.element, f.pid) &&
                value.starts_with(automaticUndoPrefix->value)) {
                lowerBound = automaticUndoPrefix->range.location;
            } else {
                automaticUndoPrefix.reset();
            }
        }
        std::optional<AutomaticCorrection::Plan> plan;
        if (selected.length == 0) {
            plan = AutomaticCorrection::plan(
                value, selected.location, lowerBound,
                [this](const std::u16string& word, const Language& language) {
                    return validWord(word, language);
                },
                [this](const std::u16string& word) { return preferences.ignores(word); });
        }
        if (!plan) {
            automaticDiagnostic = "no-plan-or-protected-prefix";
            return;
        }
        target = plan->range;
        replacement = std::move(plan->text);
    } else {
        // 7.1 The same gesture again at once reverses the last correction.
        if (!character && lastEdit && sameElement(f, lastEdit->element, lastEdit->pid) &&
            value == lastEdit->expectedValue) {
            const Edit& edit = *lastEdit;
            bool leftAsCorrected =
                edit.originalSelection.length > 0
                    ? selected == edit.range
                    : selected == TextRange{edit.originalSelection.location +
                                                static_cast<int64_t>(edit.after.size()) -
                                                static_cast<int64_t>(edit.before.size()),
                                            0};
            bool nothingSince = lastEditGeneration && *lastEditGeneration + 1 == autoGeneration;
            if (leftAsCorrected || nothingSince) return undo();
        }
        if (selected.length >= 1) {
            // 7.2
            target = selected;
            replacement = Layout::convert(textIn(value, target), currentInputLanguage());
        } else if (character) {
            // 7.3
            std::optional<TextRange> previous = Layout::previousCharacter(value, selected.location);
            if (!previous) return;
            target = *previous;
            replacement = Layout::convert(textIn(value, target), currentInputLanguage());
        } else {
            // 7.4 The word's own letters decide the direction.
            std::optional<TextRange> word = Layout::lastWord(value, selected.location, true);
            if (!word) return fail(status::kNoWord);
            target = *word;
            replacement = Layout::convert(textIn(value, target));
        }
    }
    // 8.
    const std::u16string original = textIn(value, target);
    if (original == replacement) {
        if (!automatic) report(status::kNothingToReplace);
        return;
    }
    // 9.
    std::optional<Language> sourceLanguage = Layout::language(original);
    if (!sourceLanguage) sourceLanguage = currentInputLanguage();
    Language targetLanguage =
        Layout::language(replacement).value_or(sourceLanguage == kRussian ? kEnglish : kRussian);
    // 10.
    if (!replace(f, target, replacement)) {
        if (automatic) {
            automaticDiagnostic = "replacement-not-confirmed";
        } else {
            report(status::kReplacementFailed, true);
        }
        return;
    }
    // 11.-12.
    const std::u16string corrected = replacing(value, target, replacement);
    const int64_t length = static_cast<int64_t>(replacement.size());
    setSelection(accessibility_, f.element,
                 selected.length >= 1 ? TextRange{target.location, length}
                                      : TextRange{selected.location + length - target.length, 0});
    // 13.
    lastEdit =
        Edit{f.element, f.pid,     original,      replacement, TextRange{target.location, length},
             selected,  corrected, sourceLanguage};
    lastEditGeneration = autoGeneration;
    // 14.
    if (!automatic) {
        const int64_t end = target.location + length;
        automaticUndoPrefix = Field{f.element, corrected.substr(0, static_cast<size_t>(end)),
                                    TextRange{end, 0}, f.pid};
        if (learnable(original) && learnable(replacement) &&
            !validWord(original, sourceLanguage.value_or(kEnglish)) &&
            !validWord(replacement, targetLanguage))
            preferences.addKnownWord(replacement);
    }
    // 15.
    if (!switchInput(replacement, targetLanguage)) return report(status::kNotSwitched, true);
    // 16.
    if (automatic) {
        automaticDiagnostic = "corrected";
        report(status::kAutomaticSuccess);
    } else {
        report("Раскладка исправлена · повторите " +
               std::string(title(shortcutPreferences.correction())) + " для обратной замены");
    }
}

}  // namespace koravel
