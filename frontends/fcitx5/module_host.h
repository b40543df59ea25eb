#pragma once

// What the module runs on the core's thread: the correction core over the
// text around the caret of the focused field, fcitx5's keys and layouts, the
// user's settings (the store the tray application's settings window writes)
// and the hunspell dictionaries. Without a shell: outcomes go to fcitx5's log
// and the module's status on the bus. A change of the settings folder makes
// a new core when a setting differs from what the core read.

#include <fcitx-utils/event.h>
#include <fcitx-utils/unixfd.h>

#include <filesystem>
#include <memory>

#include "frontends/fcitx5/fcitx5_module.h"
#include "frontends/input_method/correction_core.h"
#include "frontends/input_method/surrounding_front_end.h"
#include "platform/linux/hunspell_spell_checker.h"
#include "platform/linux/linux_process_environment.h"

namespace koravel::fcitx5 {

class ModuleHost {
  public:
    // On the core's thread; starts watching the keys and the settings at once.
    ModuleHost(const ModuleServices& services, MainQueue& queue);

    input_method::CorrectionCore& core() { return *core_; }

  private:
    void makeCore();
    // Watches the settings folder (each write replaces the file by a rename)
    // from the core's loop.
    void watchSettings(fcitx::EventLoop& loop);

    ModuleServices services_;
    MainQueue& queue_;
    LinuxProcessEnvironment process_;
    HunspellSpellChecker spellChecker_;
    input_method::SurroundingFrontEnd frontEnd_;
    std::filesystem::path folder_;
    std::unique_ptr<input_method::CorrectionCore> core_;
    fcitx::UnixFD inotify_;
    std::unique_ptr<fcitx::EventSourceIO> settingsWatch_;
};

// The host maker the addon gives the module.
CoreThread::Resident makeModuleHost(const ModuleServices& services, MainQueue& queue);

}  // namespace koravel::fcitx5
