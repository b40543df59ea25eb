#include "frontends/fcitx5/module_host.h"

#include <string>

namespace koravel::fcitx5 {

ModuleHost::ModuleHost(const ModuleServices& services, MainQueue& queue)
    : process_(0, nullptr),
      frontEnd_(services.focus, queue),
      pipeline_(PipelineServices{frontEnd_, services.keys, services.inputSources, queue, defaults_,
                                 spellChecker_, process_},
                *this) {
    pipeline_.connect();
}

void ModuleHost::report(std::string_view message, bool failure) {
    std::string line = failure ? "Koravel: failed: " : "Koravel: ";
    line += message;
    process_.writeErrorLine(line);
}

CoreThread::Resident makeModuleHost(const ModuleServices& services, MainQueue& queue) {
    return std::make_shared<ModuleHost>(services, queue);
}

}  // namespace koravel::fcitx5
