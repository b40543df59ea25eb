#pragma once

// Everything the engine process runs on its main thread: the engine's parts
// the core sees (the text front end over the focused field's surrounding
// text, the key source, the hot keys, the EN/RU layouts) and the IBus service
// on its own thread that feeds them.

#include <memory>
#include <string>

#include "frontends/ibus/engine_keys.h"
#include "frontends/ibus/engine_layouts.h"
#include "frontends/ibus/ibus_service.h"
#include "frontends/ibus/shared_focus.h"
#include "frontends/input_method/surrounding_front_end.h"
#include "platform/main_queue.h"

namespace koravel::ibus {

class EngineHost {
  public:
    explicit EngineHost(MainQueue& queue);
    ~EngineHost();

    // Connects to the IBus daemon (see IbusService::start).
    bool start(bool startedByDaemon, const std::string& executable);

    TextFrontEnd& frontEnd() { return frontEnd_; }
    KeySource& keySource() { return keys_; }
    HotKeys& hotKeys() { return hotKeys_; }
    InputSources& layouts() { return layouts_; }

  private:
    // Main thread, after a focus change: which application has the field and
    // what its toolkit's deletions count.
    void identify(uint64_t serial, const std::string& client);

    MainQueue& queue_;
    std::unique_ptr<IbusService> service_;
    SharedFocus focus_;
    EngineLayouts layouts_;
    EngineKeySource keys_;
    EngineHotKeys hotKeys_;
    input_method::SurroundingFrontEnd frontEnd_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace koravel::ibus
