#pragma once

// --auto: what the automatic mode would make of a text. Each line is replayed
// as if typed, and after every Space (as in the application) the planner looks at the
// text typed so far, with hunspell and the user's known and ignored words; a
// plan is applied before typing goes on.

#include <string>
#include <string_view>

#include "main/engine/automatic_correction.h"
#include "tools/convert/cli.h"

namespace koravel::convert {

// The line as the automatic mode leaves it when it is typed code point by code
// point (there are no manual corrections, so nothing is protected). `memory`
// serves every line of one run, with the same callbacks.
std::u16string replayTyped(std::u16string_view line,
                           const AutomaticCorrection::ValidCallback& valid,
                           const AutomaticCorrection::IgnoredCallback& ignored,
                           AutomaticCorrection::TokenMemory& memory);

// The --auto transform. Loads the dictionaries and reads the user's
// preferences once, without changing the user's settings file.
LineTransform automaticMode(const Options& options);

}  // namespace koravel::convert
