#pragma once

// Everything the engine process runs on its main thread: the engine's parts
// the core sees (the text front end over the focused field's surrounding
// text, the key source, the hot keys, the EN/RU layouts), the core over them,
// and the IBus service on its own thread that feeds them. A change of the
// defaults file (the tray application's settings) makes a new core.

#include <QFileSystemWatcher>
#include <filesystem>
#include <memory>
#include <string>

#include "frontends/ibus/engine_layouts.h"
#include "frontends/ibus/ibus_service.h"
#include "frontends/ibus/shared_focus.h"
#include "frontends/input_method/chord_registry.h"
#include "frontends/input_method/correction_core.h"
#include "frontends/input_method/held_key_source.h"
#include "frontends/input_method/surrounding_front_end.h"
#include "platform/linux/hunspell_spell_checker.h"
#include "platform/linux/linux_process_environment.h"
#include "platform/main_queue.h"

namespace koravel::ibus {

class EngineHost {
  public:
    EngineHost(MainQueue& queue, int argc, char** argv);
    ~EngineHost();

    // Makes the core and connects to the IBus daemon (see IbusService::start).
    bool start(bool startedByDaemon, const std::string& executable);

  private:
    // Main thread, after a focus change: which application has the field and
    // what its toolkit's deletions count.
    void identify(uint64_t serial, const std::string& client, int attempt);
    // Makes a new core when the settings in the file differ from the core's.
    void defaultsChanged();
    void makeCore();

    MainQueue& queue_;
    std::unique_ptr<IbusService> service_;
    SharedFocus focus_;
    EngineLayouts layouts_;
    input_method::HeldKeySource keys_;
    input_method::ChordRegistry hotKeys_;
    input_method::SurroundingFrontEnd frontEnd_;
    HunspellSpellChecker spellChecker_;
    LinuxProcessEnvironment process_;
    std::filesystem::path defaultsFolder_;
    std::unique_ptr<input_method::CorrectionCore> core_;
    QFileSystemWatcher watcher_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace koravel::ibus
