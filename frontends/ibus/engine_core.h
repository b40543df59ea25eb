#pragma once

// The correction as the engine runs it: the same pipeline the desktop build
// runs (monitor, correction, undo, automatic mode, preferences), over the
// engine's text front end, keys and layouts, with the user's defaults store
// (the one the tray application edits), the three hot keys, and a status sink
// of its own: the engine has no menu or window.

#include <filesystem>
#include <functional>
#include <string>

#include "main/controller/correction_pipeline.h"
#include "main/rules/global_shortcuts.h"
#include "main/rules/shortcut_gate.h"
#include "platform/linux/json_defaults_store.h"

namespace koravel::ibus {

struct CoreServices {
    TextFrontEnd& frontEnd;
    KeySource& keys;
    InputSources& layouts;
    HotKeys& hotKeys;
    MainQueue& mainQueue;
    SpellChecker& spellChecker;
    ProcessEnvironment& process;
    // Publishes each outcome beside standard error.
    std::function<void(const std::string&)> published;
};

class EngineCore final : public StatusSink {
  public:
    // Reads the defaults in `folder` now; a later change of the file is taken
    // up by making a new core.
    EngineCore(const CoreServices& services, const std::filesystem::path& folder);
    ~EngineCore() override;

    CorrectionPipeline& pipeline() { return pipeline_; }
    const JsonDefaultsStore& defaults() const { return defaults_; }

    void report(std::string_view message, bool failure) override;
    void updateIndicator() override {}

  private:
    CoreServices services_;
    JsonDefaultsStore defaults_;
    CorrectionPipeline pipeline_;
    GlobalShortcuts shortcuts_;
    ShortcutGate gate_;
};

}  // namespace koravel::ibus
