// AutomaticScheduling: waits until two readings of the anchored field, 25 ms
// apart, agree before the automatic correction may run; the first two straddle
// the end of the idle pause. Readings the application does not answer are
// asked again for a while. Any counted user action (a newer generation) voids
// the chain at its next step.

#include "main/controller/automatic_scheduling.h"

#include "main/base/checked.h"

namespace koravel {

namespace {

// The correction runs once the user has typed nothing for this long.
constexpr double kIdlePause = 0.3;
constexpr int64_t kSettleAttempts = 6;
constexpr double kReadingInterval = 0.025;
// A busy application (one drawing a frame on a loaded machine) may answer no
// reading for a while, and the accessibility service then leaves it alone for
// a second: readings without an answer are asked again until this long after
// the first one. A user who has stopped typing loses nothing by the wait.
constexpr double kUnansweredSeconds = 1.5;
// Asked again less often than readings that answer: a busy application is
// spared the load, and a focus that is no field (a password field, a button)
// costs a few questions per Space, not dozens.
constexpr double kUnansweredInterval = 0.1;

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
        settleAutomatic(anchor, generation, std::nullopt,
                        Budget{kSettleAttempts, deferred_.queue().uptime() + kUnansweredSeconds});
    });
}

void AutomaticScheduling::settleAutomatic(Field anchor, int64_t generation,
                                          std::optional<Field> previous, Budget budget) {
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
    // An answered reading uses up an attempt; one without an answer only time.
    const bool answered = reading.has_value();
    if (answered ? budget.attempts < 1 : deferred_.queue().uptime() >= budget.unansweredUntil) {
        anchor_.reset();
        diagnostic_ = anchor.element ? "AX-did-not-settle" : "missing-field-anchor";
        return;
    }
    if (answered) --budget.attempts;
    deferred_.later(answered ? kReadingInterval : kUnansweredInterval,
                    [this, anchor = std::move(anchor), generation, reading = std::move(reading),
                     budget] { settleAutomatic(anchor, generation, reading, budget); });
}

}  // namespace koravel
