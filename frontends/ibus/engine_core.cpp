#include "frontends/ibus/engine_core.h"

#include <string>

#include "main/controller/hot_key_action.h"

namespace koravel::ibus {

EngineCore::EngineCore(const CoreServices& services, const std::filesystem::path& folder)
    : services_(services),
      defaults_(folder),
      pipeline_(
          PipelineServices{services.frontEnd, services.keys, services.layouts, services.mainQueue,
                           defaults_, services.spellChecker, services.process},
          *this),
      shortcuts_(services.hotKeys) {
    shortcuts_.perform = [this](uint32_t identifier) {
        performHotKey(pipeline_, gate_, identifier, services_.mainQueue.uptime());
    };
    ShortcutPreferences& preferences = pipeline_.shortcutPreferences();
    shortcuts_.setCharacterCorrection();
    shortcuts_.setCorrection(preferences.correction());
    shortcuts_.setUndo(preferences.keyboardUndo());
    pipeline_.connect();
}

EngineCore::~EngineCore() {
    shortcuts_.perform = nullptr;
}

void EngineCore::report(std::string_view message, bool) {
    services_.process.writeErrorLine("[Koravel] " + std::string(message));
    if (services_.published) services_.published(std::string(message));
}

}  // namespace koravel::ibus
