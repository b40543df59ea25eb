#include "main/rules/shortcut_gate.h"

namespace koravel {

bool ShortcutGate::accept(uint32_t action, double at) {
    // Written as "not at least the window" so that NaN refuses.
    if (lastAction == action && !(at - lastTime >= kWindow)) return false;
    lastAction = action;
    lastTime = at;
    return true;
}

}  // namespace koravel
