#pragma once

// Where the correction pipeline's outcomes go: the user-visible status texts
// and the cue that the state the indicator shows (the layout, the switches)
// has changed. The application shell is one; a host without a shell brings
// its own.

#include <string_view>

namespace koravel {

class StatusSink {
  public:
    virtual ~StatusSink() = default;

    // One outcome for the user; `failure` adds the alert sound.
    virtual void report(std::string_view message, bool failure) = 0;

    // The indicator should show the state as it is now.
    virtual void updateIndicator() = 0;
};

}  // namespace koravel
