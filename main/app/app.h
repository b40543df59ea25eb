#pragma once

// The desktop application: the accessibility text front end and the event-tap
// key source over the platform's services, the correction pipeline on top of
// them, and the shell around it, made and wired in that order. Everything runs
// on the main thread; only the event tap's callback runs on the monitoring
// thread.

#include <memory>

#include "main/app/shell.h"
#include "main/controller/correction_pipeline.h"
#include "main/keyboard/tap_key_source.h"
#include "main/text/accessibility_front_end.h"
#include "platform/platform.h"

namespace koravel {

class App final : private StatusSink {
  public:
    // The services must outlive the application.
    explicit App(Platform& platform);
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The startup sequence (status item, menu, hot keys, monitor, then the
    // acceptance run or the settings window).
    void start() { shell_.start(); }
    // The user opened the program again; always true.
    bool reopen(bool hasVisibleWindows) { return shell_.reopen(hasVisibleWindows); }

    CorrectionPipeline& pipeline() { return pipeline_; }
    Shell& shell() { return shell_; }
    TextFrontEnd& frontEnd() { return frontEnd_; }
    Platform& platform() { return platform_; }

  private:
    // The pipeline reports to the shell, which is made after it.
    void report(std::string_view message, bool failure) override;
    void updateIndicator() override;

    Platform platform_;
    AccessibilityFrontEnd frontEnd_;
    TapKeySource keys_;
    CorrectionPipeline pipeline_;
    Shell shell_;
};

}  // namespace koravel
