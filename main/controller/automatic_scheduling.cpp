// AutomaticScheduling: waits until two readings of the anchored field, 25 ms
// apart, agree before the automatic correction may run; the first two straddle
// the end of the idle pause. Any counted user
// action (a newer generation) voids the chain at its next step.

#include "main/controller/automatic_scheduling.h"

#include "main/base/checked.h"

namespace koravel {

namespace {

// The correction runs once the user has typed nothing for this long.
constexpr double kIdlePause = 0.3;
constexpr int64_t kSettleAttempts = 6;
constexpr double kReadingInterval = 0.025;

}  // namespace

AutomaticScheduling::AutomaticScheduling(MainQueue& queue, TextFrontEnd& frontEnd,
                                         const Switches& switches, std::function<void()> correct)
    : frontEnd_(frontEnd), switches_(switches), correct_(std::move(correct)), deferred_(queue) {}

void AutomaticScheduling::invalidate() {
    checkedIncrement(generation_);
}

void AutomaticScheduling::schedule(const Field& anchor, int64_t generation) {
    // The first reading comes one interval before the pause ends, so that the
    // second, which may agree with it, comes as the pause ends: a key in
    // between voids the chain all the same.
    deferred_.later(kIdlePause - kReadingInterval, [this, anchor, generation] {
        settleAutomatic(anchor, generation, std::nullopt, kSettleAttempts);
    });
}

void AutomaticScheduling::settleAutomatic(Field anchor, int64_t generation,
                                          std::optional<Field> previous, int64_t attempts) {
    if (generation != generation_) return;
    if (switches_.paused() || !switches_.automatic()) return;
    std::optional<FieldApplication> front = frontEnd_.application();
    if (!front || front->pid != anchor.pid) return;
    std::optional<Field> reading;
    if (!anchor.element) {
        // The Space anchored the application alone: its focused element, when
        // it can be told now, is the field (no key or focus change came since).
        if (std::optional<FocusedElement> focused = frontEnd_.focusedElement();
            focused && focused->pid == anchor.pid) {
            anchor.element = focused->element;
        } else {
            diagnostic_ = "missing-field-anchor";
        }
    }
    if (anchor.element) reading = frontEnd_.field();
    if (reading) {
        if (reading->pid != front->pid || !sameElement(reading->element, anchor.element) ||
            reading->range.length != 0) {
            anchor_.reset();
            diagnostic_ = "focus-or-selection-changed";
            return;
        }
        if (previous && previous->value == reading->value &&
            previous->range.location == reading->range.location && previous->range.length == 0) {
            anchor_.reset();
            correct_();
            return;
        }
    }
    if (attempts < 1) {
        anchor_.reset();
        diagnostic_ = anchor.element ? "AX-did-not-settle" : "missing-field-anchor";
        return;
    }
    deferred_.later(kReadingInterval,
                    [this, anchor = std::move(anchor), generation, reading = std::move(reading),
                     attempts] { settleAutomatic(anchor, generation, reading, attempts - 1); });
}

}  // namespace koravel
