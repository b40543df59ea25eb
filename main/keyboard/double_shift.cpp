#include "main/keyboard/double_shift.h"

#include <cmath>

namespace koravel {
namespace {

// Event times are whole nanoseconds turned into seconds, so a difference of
// exactly 0.35 s can come out as 0.35000000000000009. Comparing in whole
// nanoseconds keeps the limits exact at the resolution the times have.
int64_t nanoseconds(double seconds) {
    return std::llround(seconds * 1e9);
}

constexpr int64_t kLongestTapNs = static_cast<int64_t>(DoubleShift::longestTap * 1e9 + 0.5);
constexpr int64_t kLongestGapNs = static_cast<int64_t>(DoubleShift::longestGap * 1e9 + 0.5);

}  // namespace

void DoubleShift::reset() {
    *this = DoubleShift{};
}

void DoubleShift::otherKey() {
    lastTap.reset();
    chord = true;
}

bool DoubleShift::shift(int64_t code, bool down, double time, bool otherModifiers) {
    if (down) {
        if (!pressed.empty()) {
            // A second Shift joins a held one: neither press is a tap.
            lastTap.reset();
            chord = true;
        } else {
            downAt = time;
            chord = otherModifiers;
        }
        pressed.insert(code);
        return false;
    }

    // A release whose press was never seen (say, after a reset during the hold)
    // says nothing about the gesture.
    if (pressed.erase(code) == 0) return false;

    const bool cleanTap = pressed.empty() && !chord && !otherModifiers && downAt.has_value() &&
                          nanoseconds(time - *downAt) < kLongestTapNs;
    if (!cleanTap) {
        lastTap.reset();
        return false;
    }
    downAt.reset();
    if (lastTap && nanoseconds(time - *lastTap) <= kLongestGapNs) {
        lastTap.reset();
        return true;
    }
    lastTap = time;
    return false;
}

}  // namespace koravel
