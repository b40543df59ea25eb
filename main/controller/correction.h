#pragma once

// Correction and undo: the manual, single-character and automatic correction
// of the focused field, the undo of the last one, and the learning of words
// neither dictionary knows. Owns the last edit and the text protected from the
// automatic mode; it calls the text front end, input switching, the
// preferences, the spell checker and the status sink, and records the
// automatic mode's diagnostic with the scheduling.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "main/base/language.h"
#include "main/controller/automatic_scheduling.h"
#include "main/controller/status_sink.h"
#include "main/controller/switches.h"
#include "main/keyboard/key_source.h"
#include "main/rules/correction_preferences.h"
#include "main/rules/shortcut_preferences.h"
#include "main/text/field.h"
#include "main/text/input_switching.h"
#include "main/text/text_front_end.h"
#include "platform/spell_checker.h"

namespace koravel {

class Correction {
  public:
    Correction(TextFrontEnd& frontEnd, KeySource& keys, InputSwitching& input,
               CorrectionPreferences& preferences, const ShortcutPreferences& shortcutPreferences,
               SpellChecker& spellChecker, const Switches& switches,
               AutomaticScheduling& scheduling, StatusSink& status);

    // A correction's trigger was recognised (the double Shift) and the
    // correction itself is posted: the keys are held from now on, and keys
    // typed since the trigger make it refuse.
    void triggered();
    // Runs with the keys held; refuses when the user typed or clicked since
    // the trigger (or since the last event delivered), as the field then holds
    // text the user typed after it.
    void correct(bool automatic, bool character = false);
    void undo();
    bool validWord(std::u16string_view word, const Language& language);

    // The last successful correction, while it may still be undone.
    const std::optional<Edit>& lastEdit() const { return lastEdit_; }
    void forgetLastEdit();

    // The start of the field that the automatic mode leaves alone (the text up
    // to a manual correction or an undo); absent when none.
    const std::optional<Field>& automaticUndoPrefix() const { return automaticUndoPrefix_; }
    void protectFromAutomatic(Field prefix) { automaticUndoPrefix_ = std::move(prefix); }
    void clearAutomaticUndoPrefix() { automaticUndoPrefix_.reset(); }

  private:
    TextFrontEnd& frontEnd_;
    KeySource& keys_;
    InputSwitching& input_;
    CorrectionPreferences& preferences_;
    const ShortcutPreferences& shortcutPreferences_;
    SpellChecker& spellChecker_;
    const Switches& switches_;
    AutomaticScheduling& scheduling_;
    StatusSink& status_;

    std::optional<Edit> lastEdit_;
    std::optional<int64_t> lastEditGeneration_;
    std::optional<Field> automaticUndoPrefix_;
    // Taken by triggered() for the correction it announces.
    std::unique_ptr<KeyboardHold> triggerHold_;
    std::optional<uint64_t> triggerActions_;
};

}  // namespace koravel
