#include "main/text/accessibility_front_end.h"

namespace koravel {

AccessibilityFrontEnd::AccessibilityFrontEnd(Accessibility& accessibility, KeyboardEvents& keyboard,
                                             Workspace& workspace, ProcessEnvironment& process,
                                             MainQueue& queue)
    : accessibility_(accessibility),
      access_(accessibility, keyboard, workspace, process, queue),
      replacement_(access_, accessibility, keyboard, queue) {}

}  // namespace koravel
