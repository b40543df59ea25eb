#pragma once

// The correction as an input-method front end runs it (the IBus engine, the
// fcitx5 module): the same pipeline the desktop build runs (monitor,
// correction, undo, automatic mode, preferences), over the front end's text,
// keys and layouts, with the user's defaults store (the one the tray
// application edits), the three hot keys, and a status sink of its own: a
// front end has no menu or window. A change of the settings is taken up by
// making a new core.

#include <filesystem>
#include <functional>
#include <string>

#include "main/controller/correction_pipeline.h"
#include "main/rules/global_shortcuts.h"
#include "main/rules/shortcut_gate.h"
#include "platform/linux/json_defaults_store.h"

namespace koravel::input_method {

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

class CorrectionCore final : public StatusSink {
  public:
    // Reads the defaults in `folder` now.
    CorrectionCore(const CoreServices& services, const std::filesystem::path& folder);
    ~CorrectionCore() override;

    CorrectionPipeline& pipeline() { return pipeline_; }
    const JsonDefaultsStore& defaults() const { return defaults_; }
    // Whether a setting the tray application edits now reads otherwise in
    // the file than when this core read it.
    bool settingsChanged() const;

    void report(std::string_view message, bool failure) override;
    void updateIndicator() override {}

  private:
    CoreServices services_;
    std::filesystem::path folder_;
    JsonDefaultsStore defaults_;
    CorrectionPipeline pipeline_;
    GlobalShortcuts shortcuts_;
    ShortcutGate gate_;
};

}  // namespace koravel::input_method
