#pragma once

// The layouts as fcitx5's input-method list (the current group: keyboard-us,
// keyboard-ru, ...). The current one is the input method of the focused input
// context, and selecting one switches that context, as the user's own toggle
// does.

#include <fcitx/instance.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/input_sources.h"
#include "platform/main_queue.h"

namespace koravel::fcitx5 {

class Fcitx5InputSources final : public InputSources {
  public:
    // Both outlive this object.
    Fcitx5InputSources(fcitx::Instance& instance, MainQueue& queue);
    ~Fcitx5InputSources() override;

    std::optional<InputSource> current() override;
    std::optional<std::vector<InputSource>> list(bool includeAllInstalled) override;
    bool select(const InputSource& source) override;
    [[nodiscard]] Subscription observeChanges(std::function<void()> changed) override;

  private:
    std::optional<InputSource> sourceNamed(const std::string& name) const;
    void notify();

    fcitx::Instance& instance_;
    MainQueue& queue_;
    uint64_t nextObserver_ = 0;
    std::shared_ptr<std::map<uint64_t, std::function<void()>>> observers_;
    std::vector<std::unique_ptr<fcitx::HandlerTableEntry<fcitx::EventHandler>>> watchers_;
};

}  // namespace koravel::fcitx5
