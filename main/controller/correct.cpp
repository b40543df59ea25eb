// Correction::correct: the manual, single-character and automatic correction
// of the focused field, with the learning of words neither dictionary knows.

#include <utility>

#include "main/base/platform_words.h"
#include "main/controller/correction.h"
#include "main/controller/word_check.h"
#include "main/engine/automatic_correction.h"
#include "main/engine/layout.h"
#include "main/engine/unicode.h"
#include "main/rules/correction_shortcut.h"

namespace koravel {

namespace {

namespace status {
inline constexpr std::string_view kConflict = "Сначала завершите оригинальный Lang Switcher";
inline constexpr std::string_view kFieldUnavailable = kWords.fieldUnavailable;
inline constexpr std::string_view kDisabled = "Для этого приложения исправление отключено";
inline constexpr std::string_view kNoWord = "Нет слова перед курсором";
inline constexpr std::string_view kWordUnknown =
    "Слово неизвестно: окно не показывает свой текст, а после щелчка, смены окна или "
    "клавиши правки слово не набиралось";
inline constexpr std::string_view kNothingToReplace =
    "Этот символ совпадает в RU/EN — заменять нечего";
inline constexpr std::string_view kReplacementFailed =
    "Не удалось безопасно заменить текст в этом поле";
inline constexpr std::string_view kNotSwitched = kWords.layoutNotSwitched;
// Followed by the menu's name.
inline constexpr std::string_view kAutomaticSuccess = "Автоматически исправлено · отмена в ";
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

Correction::Correction(TextFrontEnd& frontEnd, KeySource& keys, InputSwitching& input,
                       CorrectionPreferences& preferences,
                       const ShortcutPreferences& shortcutPreferences, SpellChecker& spellChecker,
                       const Switches& switches, AutomaticScheduling& scheduling,
                       StatusSink& status)
    : frontEnd_(frontEnd),
      keys_(keys),
      input_(input),
      preferences_(preferences),
      shortcutPreferences_(shortcutPreferences),
      spellChecker_(spellChecker),
      switches_(switches),
      scheduling_(scheduling),
      status_(status) {}

bool Correction::validWord(std::u16string_view word, const Language& language) {
    return koravel::validWord(preferences_, spellChecker_, word, language);
}

void Correction::triggered() {
    triggerHold_ = keys_.hold();
    triggerActions_ = keys_.actionsDelivered();
}

void Correction::forgetLastEdit() {
    lastEdit_.reset();
    lastEditGeneration_.reset();
}

void Correction::correct(bool automatic, bool character) {
    // Automatic problems are recorded in the diagnostic, never reported.
    auto fail = [&](std::string_view message) {
        if (!automatic) status_.report(message, true);
    };
    if (automatic) {
        scheduling_.setDiagnostic("checking");
    } else {
        scheduling_.dropAnchor();
    }
    // Nothing the user types from here on reaches the field before the
    // correction is done. What reached it since the trigger is the user's own
    // text, and is not converted.
    const std::unique_ptr<KeyboardHold> hold =
        triggerHold_ ? std::move(triggerHold_) : keys_.hold();
    const bool acted =
        keys_.actionsTaken() !=
        std::exchange(triggerActions_, std::nullopt).value_or(keys_.actionsDelivered());
    if (switches_.keyboardConflict()) return fail(status::kConflict);
    if (acted) return fail(status::kReplacementFailed);
    std::optional<Field> snapshot = switches_.paused() ? std::nullopt : frontEnd_.field();
    if (!snapshot)
        return fail(!switches_.paused() && frontEnd_.lastWordUnknown() ? status::kWordUnknown
                                                                       : status::kFieldUnavailable);
    const Field& f = *snapshot;
    const std::u16string& value = f.value;
    const TextRange selected = f.range;
    // The application's mode decides whether anything runs.
    std::optional<std::string> bundleIdentifier = frontEnd_.applicationId();
    if (!bundleIdentifier) return;
    const AppCorrectionMode mode = preferences_.mode(*bundleIdentifier, defaultExclusions());
    if (mode == AppCorrectionMode::disabled) return fail(status::kDisabled);

    TextRange target;
    std::u16string replacement;
    if (automatic) {
        if (mode != AppCorrectionMode::automatic) return;
        // Retyping is for the user's own gesture only.
        if (f.retypeOnly) {
            scheduling_.setDiagnostic("retype-only-field");
            return;
        }
        int64_t lowerBound = 0;
        if (automaticUndoPrefix_) {
            if (sameElement(*automaticUndoPrefix_, f.element, f.pid) &&
                value.starts_with(automaticUndoPrefix_->value)) {
                lowerBound = automaticUndoPrefix_->range.location;
            } else {
                automaticUndoPrefix_.reset();
            }
        }
        std::optional<AutomaticCorrection::Plan> plan;
        if (selected.length == 0) {
            plan = AutomaticCorrection::plan(
                value, selected.location, lowerBound,
                [this](const std::u16string& word, const Language& language) {
                    return validWord(word, language);
                },
                [this](const std::u16string& word) { return preferences_.ignores(word); });
        }
        if (!plan) {
            scheduling_.setDiagnostic("no-plan-or-protected-prefix");
            return;
        }
        target = plan->range;
        replacement = std::move(plan->text);
    } else {
        // The same gesture again at once reverses the last correction.
        if (!character && lastEdit_ && sameElement(f, lastEdit_->element, lastEdit_->pid) &&
            value == lastEdit_->expectedValue) {
            const Edit& edit = *lastEdit_;
            bool leftAsCorrected =
                edit.originalSelection.length > 0
                    ? selected == edit.range
                    : selected == TextRange{edit.originalSelection.location +
                                                static_cast<int64_t>(edit.after.size()) -
                                                static_cast<int64_t>(edit.before.size()),
                                            0};
            bool nothingSince =
                lastEditGeneration_ && *lastEditGeneration_ + 1 == scheduling_.generation();
            if (leftAsCorrected || nothingSince) return undo();
        }
        if (selected.length >= 1) {
            // The selection; the current layout decides runs without letters of their own.
            target = selected;
            replacement = Layout::convert(textIn(value, target), input_.currentInputLanguage());
        } else if (character) {
            // The one character left of the caret, likewise.
            std::optional<TextRange> previous = Layout::previousCharacter(value, selected.location);
            if (!previous) return;
            target = *previous;
            replacement = Layout::convert(textIn(value, target), input_.currentInputLanguage());
        } else {
            // The last word before the caret; the word's own letters decide the direction.
            std::optional<TextRange> word = Layout::lastWord(value, selected.location, true);
            if (!word) return fail(status::kNoWord);
            target = *word;
            replacement = Layout::convert(textIn(value, target));
        }
    }
    const std::u16string original = textIn(value, target);
    if (original == replacement) {
        if (!automatic) status_.report(status::kNothingToReplace, false);
        return;
    }
    // The languages the text came from and goes to.
    std::optional<Language> sourceLanguage = Layout::language(original);
    if (!sourceLanguage) sourceLanguage = input_.currentInputLanguage();
    Language targetLanguage =
        Layout::language(replacement).value_or(sourceLanguage == kRussian ? kEnglish : kRussian);
    if (!frontEnd_.replace(f, target, replacement)) {
        if (automatic) {
            scheduling_.setDiagnostic("replacement-not-confirmed");
        } else {
            status_.report(status::kReplacementFailed, true);
        }
        return;
    }
    // The caret or selection follows the replacement.
    const std::u16string corrected = replacing(value, target, replacement);
    const int64_t length = static_cast<int64_t>(replacement.size());
    frontEnd_.select(f, selected.length >= 1
                            ? TextRange{target.location, length}
                            : TextRange{selected.location + length - target.length, 0});
    lastEdit_ =
        Edit{f.element, f.pid,     original,      replacement, TextRange{target.location, length},
             selected,  corrected, sourceLanguage};
    lastEditGeneration_ = scheduling_.generation();
    // A manual correction protects its text from the automatic mode and may
    // teach the word.
    if (!automatic) {
        const int64_t end = target.location + length;
        automaticUndoPrefix_ = Field{f.element, corrected.substr(0, static_cast<size_t>(end)),
                                     TextRange{end, 0}, f.pid};
        if (learnable(original) && learnable(replacement) &&
            !validWord(original, sourceLanguage.value_or(kEnglish)) &&
            !validWord(replacement, targetLanguage))
            preferences_.addKnownWord(replacement);
    }
    if (!input_.switchInput(replacement, targetLanguage))
        return status_.report(status::kNotSwitched, true);
    if (automatic) {
        scheduling_.setDiagnostic("corrected");
        status_.report(std::string(status::kAutomaticSuccess) + std::string(kWords.menuName),
                       false);
    } else {
        status_.report("Раскладка исправлена · повторите " +
                           std::string(title(shortcutPreferences_.correction())) +
                           " для обратной замены",
                       false);
    }
}

}  // namespace koravel
