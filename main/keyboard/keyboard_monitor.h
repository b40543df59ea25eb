#pragma once

// The keyboard monitor: interprets the events its key source delivers. Owns
// the double-Shift detector, the counters of Spaces and tap restarts, and the
// undo watch. It starts the key source, reads the text front end, the
// preferences and the switches, voids and schedules automatic checks, and
// calls the correction; outcomes go to the status sink.

#include <cstdint>
#include <optional>
#include <string>

#include "main/base/deferred.h"
#include "main/controller/automatic_scheduling.h"
#include "main/controller/correction.h"
#include "main/controller/status_sink.h"
#include "main/controller/switches.h"
#include "main/keyboard/double_shift.h"
#include "main/keyboard/key_source.h"
#include "main/rules/correction_preferences.h"
#include "main/rules/shortcut_preferences.h"
#include "main/text/text_front_end.h"
#include "platform/process_environment.h"

namespace koravel {

class KeyboardMonitor {
  public:
    struct Collaborators {
        KeySource& keys;
        TextFrontEnd& frontEnd;
        const CorrectionPreferences& preferences;
        const ShortcutPreferences& shortcutPreferences;
        const Switches& switches;
        AutomaticScheduling& scheduling;
        Correction& correction;
        ProcessEnvironment& process;
        MainQueue& queue;
        StatusSink& status;
    };
    explicit KeyboardMonitor(const Collaborators& collaborators);

    // Starts the key source once; says on the status sink whether it runs.
    void connect();
    bool connected() const { return with_.keys.started(); }

    // One observed event (main thread).
    void handle(uint32_t type, const KeyboardEvent& event);

    // Forgets a half-made gesture: the key stream can no longer be trusted.
    void resetGesture() { detector_.reset(); }

    // Whether a diagnostic line is written for every Space (KORAVEL_DIAGNOSTICS
    // is exactly "1").
    bool diagnostics() const { return diagnostics_; }
    int64_t keyboardSpaceCount() const { return keyboardSpaceCount_; }
    int64_t tapRestartCount() const { return tapRestartCount_; }

  private:
    void undoWatch(const Edit& edit);
    void writeSpaceDiagnostic(uint64_t modifiers);

    const Collaborators with_;
    const bool diagnostics_;  // KORAVEL_DIAGNOSTICS is exactly "1"

    DoubleShift detector_;
    int64_t keyboardSpaceCount_ = 0;
    int64_t tapRestartCount_ = 0;
    Deferred deferred_;
};

}  // namespace koravel
