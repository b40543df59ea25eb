#pragma once

// The layouts as fcitx5's input-method list (the current group: keyboard-us,
// keyboard-ru, ...). The current one is the input method of the focused input
// context, and selecting one switches that context, as the user's own toggle
// does. fcitx5's thread keeps a copy of the list and the current one; the
// core reads it from its thread, and its selections run on fcitx5's thread.

#include <fcitx/instance.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/input_sources.h"
#include "platform/main_queue.h"

namespace koravel::fcitx5 {

class Fcitx5InputSources final : public InputSources {
  public:
    // Runs work on fcitx5's thread; callable from any thread.
    using Dispatch = std::function<void(std::function<void()>)>;

    // Told on fcitx5's thread of the current layout whenever it is read again.
    using Switched = std::function<void(const InputSource&)>;

    // Made on fcitx5's thread; `instance` and `queue` (the core's) outlive it.
    Fcitx5InputSources(fcitx::Instance& instance, MainQueue& queue, Dispatch dispatch,
                       Switched switched = {});
    ~Fcitx5InputSources() override;

    // fcitx5's thread: reads the list and the current one again and tells
    // the observers when something changed.
    void refresh();

    // The core's thread.
    std::optional<InputSource> current() override;
    std::optional<std::vector<InputSource>> list(bool includeAllInstalled) override;
    bool select(const InputSource& source) override;
    [[nodiscard]] Subscription observeChanges(std::function<void()> changed) override;

  private:
    using Observers = std::map<uint64_t, std::function<void()>>;

    std::optional<InputSource> sourceNamed(const std::string& name) const;

    fcitx::Instance& instance_;
    MainQueue& queue_;
    Dispatch dispatch_;
    Switched switched_;
    std::vector<std::unique_ptr<fcitx::HandlerTableEntry<fcitx::EventHandler>>> watchers_;

    mutable std::mutex mutex_;
    std::optional<InputSource> current_;
    std::vector<InputSource> list_;

    // The core's thread only; notifications hold them weakly.
    uint64_t nextObserver_ = 0;
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

}  // namespace koravel::fcitx5
