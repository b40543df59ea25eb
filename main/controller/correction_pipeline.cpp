#include "main/controller/correction_pipeline.h"

namespace koravel {

namespace {

constexpr std::string_view kAutomaticKey = "autoEnabled";

}  // namespace

CorrectionPipeline::CorrectionPipeline(const PipelineServices& services, StatusSink& status)
    : frontEnd_(services.frontEnd),
      defaults_(services.defaults),
      preferences_(services.defaults),
      shortcutPreferences_(services.defaults),
      switches_(services.defaults.boolValue(kAutomaticKey).value_or(false)),
      input_(services.inputSources, status),
      scheduling_(services.mainQueue, services.frontEnd, switches_,
                  [this] { correction_.correct(true, false); }),
      correction_(services.frontEnd, services.keys, input_, preferences_, shortcutPreferences_,
                  services.spellChecker, switches_, scheduling_, status),
      monitor_({services.keys, services.frontEnd, preferences_, shortcutPreferences_, switches_,
                scheduling_, correction_, services.process, services.mainQueue, status}) {}

void CorrectionPipeline::interrupt() {
    monitor_.resetGesture();
    scheduling_.invalidate();
}

void CorrectionPipeline::setAutomatic(bool on) {
    switches_.setAutomatic(on);
    scheduling_.invalidate();
    defaults_.setBool(kAutomaticKey, on);
}

void CorrectionPipeline::setPaused(bool on) {
    switches_.setPaused(on);
    interrupt();
}

}  // namespace koravel
