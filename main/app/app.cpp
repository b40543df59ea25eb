#include "main/app/app.h"

namespace koravel {

App::App(Platform& platform)
    : platform_(platform),
      frontEnd_(platform.accessibility, platform.keyboard, platform.workspace,
                platform.inputSources, platform.process, platform.mainQueue),
      keys_(platform.keyboard, platform.mainQueue),
      pipeline_({frontEnd_, keys_, platform.inputSources, platform.mainQueue, platform.defaults,
                 platform.spellChecker, platform.process},
                *this),
      shell_(platform, pipeline_) {}

App::~App() {
    // Stop the monitoring thread before anything it might post to is gone.
    keys_.stop();
}

void App::report(std::string_view message, bool failure) {
    shell_.report(message, failure);
}

void App::updateIndicator() {
    shell_.updateIndicator();
}

}  // namespace koravel
