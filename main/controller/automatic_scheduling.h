#pragma once

// Automatic scheduling: owns the generation counter that voids delayed
// automatic work, the anchored field of a pending check and the one-word
// diagnostic of the automatic mode. After the idle pause it takes readings of
// the anchored field until two agree, then runs the automatic correction it
// was given. It reads the switches and the text front end and posts through
// the main queue.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "main/base/deferred.h"
#include "main/controller/switches.h"
#include "main/text/field.h"
#include "main/text/text_front_end.h"

namespace koravel {

class AutomaticScheduling {
  public:
    // `correct` runs the automatic correction once a reading settled.
    AutomaticScheduling(MainQueue& queue, TextFrontEnd& frontEnd, const Switches& switches,
                        std::function<void()> correct);

    // Bumped by everything that makes delayed automatic work stale.
    int64_t generation() const { return generation_; }
    void invalidate();

    const std::string& diagnostic() const { return diagnostic_; }
    void setDiagnostic(std::string diagnostic) { diagnostic_ = std::move(diagnostic); }

    // The field a Space anchored, while a check may still follow.
    const std::optional<Field>& anchor() const { return anchor_; }
    void setAnchor(Field anchor) { anchor_ = std::move(anchor); }
    void dropAnchor() { anchor_.reset(); }

    // The check for `anchor`, after the idle pause, unless `generation` is
    // stale by then.
    void schedule(const Field& anchor, int64_t generation);

    // What is left of a chain: answered readings, and the uptime after which
    // a reading without an answer ends it.
    struct Budget {
        int64_t attempts = 0;
        double unansweredUntil = 0;
    };
    // One reading of the chain: corrects once two readings agree, gives up
    // when the focus or selection moved or the budget ran out.
    void settleAutomatic(Field anchor, int64_t generation, std::optional<Field> previous,
                         Budget budget);

  private:
    TextFrontEnd& frontEnd_;
    const Switches& switches_;
    std::function<void()> correct_;
    int64_t generation_ = 0;
    std::optional<Field> anchor_;
    std::string diagnostic_ = "idle";
    Deferred deferred_;
};

}  // namespace koravel
