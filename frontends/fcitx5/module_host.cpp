#include "frontends/fcitx5/module_host.h"

#include <string>

#include "main/controller/hot_key_action.h"

namespace koravel::fcitx5 {

ModuleHost::ModuleHost(const ModuleServices& services, MainQueue& queue)
    : queue_(queue),
      published_(services.published),
      process_(0, nullptr),
      frontEnd_(services.focus, queue),
      pipeline_(PipelineServices{frontEnd_, services.keys, services.inputSources, queue, defaults_,
                                 spellChecker_, process_},
                *this),
      shortcuts_(services.hotKeys) {
    shortcuts_.perform = [this](uint32_t identifier) { performHotKey(identifier); };
    shortcuts_.setCorrection(pipeline_.shortcutPreferences().correction());
    shortcuts_.setUndo(pipeline_.shortcutPreferences().keyboardUndo());
    shortcuts_.setCharacterCorrection();
    pipeline_.connect();
}

void ModuleHost::performHotKey(uint32_t identifier) {
    koravel::performHotKey(pipeline_, shortcutGate_, identifier, queue_.uptime());
}

void ModuleHost::report(std::string_view message, bool failure) {
    std::string line = failure ? "Koravel: failed: " : "Koravel: ";
    line += message;
    process_.writeErrorLine(line);
    if (published_) published_(std::string(message));
}

CoreThread::Resident makeModuleHost(const ModuleServices& services, MainQueue& queue) {
    return std::make_shared<ModuleHost>(services, queue);
}

}  // namespace koravel::fcitx5
