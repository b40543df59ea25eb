// App::settleAutomatic: waits until two readings of the anchored field, 25 ms
// apart, agree before the automatic correction may run. Any counted user
// action (a newer autoGeneration) voids the chain at its next step.

#include "main/app/app.h"

namespace koravel {

namespace {

constexpr double kReadingInterval = 0.025;

}  // namespace

void App::settleAutomatic(const Field& anchor, int64_t generation, std::optional<Field> previous,
                          int64_t attempts) {
    if (generation != autoGeneration) return;
    if (paused || !autoEnabled) return;
    std::optional<RunningApplication> front = workspace_.frontmostApplication();
    if (!front || front->pid != anchor.pid) return;
    std::optional<Field> reading = field();
    if (reading) {
        if (reading->pid != front->pid || !sameElement(reading->element, anchor.element) ||
            reading->range.length != 0) {
            pendingAutomaticField.reset();
            automaticDiagnostic = "focus-or-selection-changed";
            return;
        }
        if (previous && previous->value == reading->value &&
            previous->range.location == reading->range.location && previous->range.length == 0) {
            pendingAutomaticField.reset();
            correct(true, false);
            return;
        }
    }
    if (attempts < 1) {
        pendingAutomaticField.reset();
        automaticDiagnostic = "AX-did-not-settle";
        return;
    }
    later(kReadingInterval, [this, anchor, generation, reading = std::move(reading), attempts] {
        settleAutomatic(anchor, generation, reading, attempts - 1);
    });
}

}  // namespace koravel
