#include "main/controller/hot_key_action.h"

#include "main/rules/global_shortcuts.h"

namespace koravel {

void performHotKey(CorrectionPipeline& pipeline, ShortcutGate& gate, uint32_t identifier,
                   double now) {
    // A paused program ignores the key before the gate sees it, so a press
    // made while paused does not count against the next one.
    if (pipeline.switches().paused()) return;
    if (!gate.accept(identifier, now)) return;
    pipeline.interrupt();
    switch (identifier) {
        case GlobalShortcuts::kCorrectionId:
            pipeline.correct(false, false);
            break;
        case GlobalShortcuts::kUndoId:
            pipeline.undo();
            break;
        case GlobalShortcuts::kCharacterId:
            pipeline.correct(false, true);
            break;
        default:
            break;
    }
}

}  // namespace koravel
