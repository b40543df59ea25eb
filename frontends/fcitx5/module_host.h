#pragma once

// What the module runs on the core's thread: the correction pipeline over the
// text around the caret of the focused field, fcitx5's keys and layouts, the
// user's settings (the store the tray application's settings window writes)
// and the hunspell dictionaries. Without a shell: outcomes go to fcitx5's log
// and the module's status on the bus.

#include <memory>

#include "frontends/fcitx5/fcitx5_module.h"
#include "frontends/input_method/surrounding_front_end.h"
#include "main/controller/correction_pipeline.h"
#include "main/rules/global_shortcuts.h"
#include "main/rules/shortcut_gate.h"
#include "platform/linux/hunspell_spell_checker.h"
#include "platform/linux/json_defaults_store.h"
#include "platform/linux/linux_process_environment.h"

namespace koravel::fcitx5 {

class ModuleHost final : public StatusSink {
  public:
    // On the core's thread; starts watching the keys at once.
    ModuleHost(const ModuleServices& services, MainQueue& queue);

    void report(std::string_view message, bool failure) override;
    // fcitx5 shows the layout itself.
    void updateIndicator() override {}

    CorrectionPipeline& pipeline() { return pipeline_; }

  private:
    // A pressed hot key: 1 correction, 2 undo, 3 one character.
    void performHotKey(uint32_t identifier);

    MainQueue& queue_;
    std::function<void(const std::string&)> published_;
    LinuxProcessEnvironment process_;
    JsonDefaultsStore defaults_;
    HunspellSpellChecker spellChecker_;
    input_method::SurroundingFrontEnd frontEnd_;
    CorrectionPipeline pipeline_;
    GlobalShortcuts shortcuts_;
    ShortcutGate shortcutGate_;
};

// The host maker the addon gives the module.
CoreThread::Resident makeModuleHost(const ModuleServices& services, MainQueue& queue);

}  // namespace koravel::fcitx5
