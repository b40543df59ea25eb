#pragma once

// Drops a hot-key action that repeats the last accepted one too soon, so that
// a key that bounces or auto-repeats runs its action once.

#include <cstdint>
#include <optional>

namespace koravel {

struct ShortcutGate {
    // The same action is accepted again this long after its last accepted run.
    static constexpr double kWindow = 0.3;

    std::optional<uint32_t> lastAction;  // the last accepted action, if any
    double lastTime = 0;                 // its time, in seconds of uptime

    // Whether `action` at time `at` (seconds of uptime) may run; accepting
    // records it. A refusal changes nothing, so it does not extend the window;
    // an unordered time (NaN) for the same action is refused.
    bool accept(uint32_t action, double at);
};

}  // namespace koravel
