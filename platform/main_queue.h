#pragma once

// The main thread's serial queue and the clock. Everything the controller does
// runs as work on this queue; delays and repeating timers go through it, so a
// simulated queue can run them in virtual time.

#include <functional>

#include "platform/subscription.h"

namespace koravel {

class MainQueue {
  public:
    virtual ~MainQueue() = default;

    // Runs `work` on the main thread after the work already queued. Safe to call
    // from any thread (the keyboard monitor posts from its own).
    virtual void post(std::function<void()> work) = 0;

    // Runs `work` on the main thread once `seconds` have passed (0 or less: as
    // soon as possible, after the work already queued). Main thread only.
    virtual void postAfter(double seconds, std::function<void()> work) = 0;

    // Calls `tick` on the main thread every `interval` seconds, the first time one
    // interval from now, until the returned handle is destroyed or reset.
    [[nodiscard]] virtual Subscription repeating(double interval, std::function<void()> tick) = 0;

    // Seconds since system start, monotonic. Event timestamps (nanoseconds since
    // system start) share this origin.
    virtual double uptime() const = 0;

    // Blocks the main thread for `seconds`. Queued main-thread work does not run
    // meanwhile; other processes (and their accessibility state) move on.
    virtual void sleep(double seconds) = 0;
};

}  // namespace koravel
