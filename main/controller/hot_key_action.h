#pragma once

// What a pressed hot key does, for every host of the pipeline: nothing while
// paused or when the gate drops a too quick repeat, otherwise it voids the
// half-made gesture and the delayed automatic work and runs its action.

#include <cstdint>

#include "main/controller/correction_pipeline.h"
#include "main/rules/shortcut_gate.h"

namespace koravel {

// `identifier` is one of GlobalShortcuts' (correction, undo, single
// character); `now` is the main queue's uptime.
void performHotKey(CorrectionPipeline& pipeline, ShortcutGate& gate, uint32_t identifier,
                   double now);

}  // namespace koravel
