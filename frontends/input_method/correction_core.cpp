#include "frontends/input_method/correction_core.h"

#include <string>

#include "main/controller/hot_key_action.h"
#include "main/rules/shortcut_preferences.h"

namespace koravel::input_method {
namespace {

// The settings the tray application edits.
constexpr std::string_view kSettingKeys[] = {
    "autoEnabled", "correctionPreferences.v1", ShortcutPreferences::kCorrectionKey,
    ShortcutPreferences::kKeyboardUndoKey, ShortcutPreferences::kToggleKey};

}  // namespace

CorrectionCore::CorrectionCore(const CoreServices& services, const std::filesystem::path& folder)
    : services_(services),
      folder_(folder),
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

CorrectionCore::~CorrectionCore() {
    shortcuts_.perform = nullptr;
}

bool CorrectionCore::settingsChanged() const {
    std::unique_ptr<JsonDefaultsStore> stored = JsonDefaultsStore::openReadOnly(folder_);
    for (std::string_view key : kSettingKeys)
        if (stored->value(key) != defaults_.value(key)) return true;
    return false;
}

void CorrectionCore::report(std::string_view message, bool) {
    services_.process.writeErrorLine("[Koravel] " + std::string(message));
    if (services_.published) services_.published(std::string(message));
}

}  // namespace koravel::input_method
