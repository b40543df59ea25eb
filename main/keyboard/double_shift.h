#pragma once

// Recognises two quick taps of Shift from the Shift presses and releases the
// keyboard monitor observes. Every call carries the event's time in seconds
// on a monotonic clock; the detector never reads a clock itself.

#include <cstdint>
#include <optional>
#include <set>

namespace koravel {

struct DoubleShift {
    // A press is a tap only if it is released strictly sooner than this; the
    // second tap completes the gesture if released at most `longestGap` after
    // the first tap's release. Both are compared in whole nanoseconds.
    static constexpr double longestTap = 0.3;
    static constexpr double longestGap = 0.35;

    std::set<int64_t> pressed;      // key codes of the Shift keys held now
    std::optional<double> downAt;   // start of the current single-Shift press
    std::optional<double> lastTap;  // release time of a clean tap awaiting its partner
    bool chord = false;             // the current press has been spoiled

    // Forgets everything: the key stream can no longer be trusted.
    void reset();

    // Some key other than Shift took part: spoils the press and any earlier tap.
    void otherKey();

    // Feeds one Shift press (`down`) or release; true exactly when this call
    // completes a double tap. `otherModifiers`: Control, Option, Command or Fn
    // is down at this event.
    bool shift(int64_t code, bool down, double time, bool otherModifiers);
};

}  // namespace koravel
