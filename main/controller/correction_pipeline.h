#pragma once

// The correction pipeline without any shell: the keyboard monitor, input
// switching, correction and undo, automatic scheduling and the preferences,
// wired in dependency order over the services its host supplies (a text front
// end, a key source, input sources, the main queue, a defaults store, a spell
// checker and the process). The desktop application owns one beside its
// shell; an input-method host may own one alone. Outcomes go to the host's
// status sink.

#include "main/controller/automatic_scheduling.h"
#include "main/controller/correction.h"
#include "main/controller/status_sink.h"
#include "main/controller/switches.h"
#include "main/keyboard/key_source.h"
#include "main/keyboard/keyboard_monitor.h"
#include "main/rules/correction_preferences.h"
#include "main/rules/shortcut_preferences.h"
#include "main/text/input_switching.h"
#include "main/text/text_front_end.h"
#include "platform/defaults_store.h"
#include "platform/input_sources.h"
#include "platform/main_queue.h"
#include "platform/process_environment.h"
#include "platform/spell_checker.h"

namespace koravel {

// What a host supplies; everything must outlive the pipeline.
struct PipelineServices {
    TextFrontEnd& frontEnd;
    KeySource& keys;
    InputSources& inputSources;
    MainQueue& mainQueue;
    DefaultsStore& defaults;
    SpellChecker& spellChecker;
    ProcessEnvironment& process;
};

class CorrectionPipeline {
  public:
    CorrectionPipeline(const PipelineServices& services, StatusSink& status);
    CorrectionPipeline(const CorrectionPipeline&) = delete;
    CorrectionPipeline& operator=(const CorrectionPipeline&) = delete;

    // The components, for the host and for the settings.
    CorrectionPreferences& preferences() { return preferences_; }
    ShortcutPreferences& shortcutPreferences() { return shortcutPreferences_; }
    const Switches& switches() const { return switches_; }
    Switches& switches() { return switches_; }
    InputSwitching& input() { return input_; }
    AutomaticScheduling& scheduling() { return scheduling_; }
    Correction& correction() { return correction_; }
    KeyboardMonitor& monitor() { return monitor_; }
    TextFrontEnd& frontEnd() { return frontEnd_; }

    // Starts the keyboard monitor (again, after it could not start).
    void connect() { monitor_.connect(); }
    void correct(bool automatic = false, bool character = false) {
        correction_.correct(automatic, character);
    }
    void correctCharacter() { correction_.correct(false, true); }
    void undo() { correction_.undo(); }

    // Something the key stream does not show happened (a hot key, a changed
    // trigger): a half-made gesture and all delayed automatic work are void.
    void interrupt();
    // Turns the automatic mode on or off and stores the choice.
    void setAutomatic(bool on);
    // Pauses or resumes all interpretation of keys and all corrections.
    void setPaused(bool on);

  private:
    TextFrontEnd& frontEnd_;
    DefaultsStore& defaults_;
    CorrectionPreferences preferences_;
    ShortcutPreferences shortcutPreferences_;
    Switches switches_;
    InputSwitching input_;
    AutomaticScheduling scheduling_;
    Correction correction_;
    KeyboardMonitor monitor_;
};

}  // namespace koravel
