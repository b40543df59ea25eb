#include "main/text/accessibility_front_end.h"

namespace koravel {

AccessibilityFrontEnd::AccessibilityFrontEnd(Accessibility& accessibility, KeyboardEvents& keyboard,
                                             Workspace& workspace, InputSources& inputSources,
                                             ProcessEnvironment& process, MainQueue& queue)
    : accessibility_(accessibility),
      workspace_(workspace),
      inputSources_(inputSources),
      access_(accessibility, keyboard, workspace, process, queue, typed_),
      replacement_(access_, accessibility, keyboard, queue, typed_) {}

void AccessibilityFrontEnd::keyObserved(const KeyboardEvent& event) {
    if (event.type != kEventKeyDown) return typed_.forget();
    std::optional<RunningApplication> front = workspace_.frontmostApplication();
    const int32_t pid = front ? front->pid : 0;
    if (pid != 0 && workspace_.terminalReadsPassword(pid)) return typed_.secretKeyDown(event, pid);
    std::optional<InputSource> source = inputSources_.current();
    std::optional<Language> layout;
    if (source && !source->languages.empty()) layout = source->languages.front();
    typed_.keyDown(event, pid, layout);
}

}  // namespace koravel
