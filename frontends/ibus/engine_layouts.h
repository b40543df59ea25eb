#pragma once

// The engine's own current layout, EN (QWERTY) or RU (ЙЦУКЕН), as the input
// sources the core switches: on GNOME the layouts are not IBus engines, so the
// engine is one input source that produces both. Read from any thread; the
// core selects from the main thread, the toggle chord flips it from the IBus
// thread, and both tell the observers on the main thread.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "main/base/language.h"
#include "platform/input_sources.h"
#include "platform/main_queue.h"

namespace koravel::ibus {

class EngineLayouts final : public InputSources {
  public:
    // `shown` runs on the calling thread whenever the layout changes, for the
    // engine's label.
    EngineLayouts(MainQueue& queue, std::function<void(const Language&)> shown);

    Language language() const;
    // Sets the layout; false when it already was that one.
    bool setLanguage(const Language& language);
    void toggle();

    std::optional<InputSource> current() override;
    std::optional<std::vector<InputSource>> list(bool includeAllInstalled) override;
    bool select(const InputSource& source) override;
    Subscription observeChanges(std::function<void()> changed) override;

  private:
    void changed();

    MainQueue& queue_;
    std::function<void(const Language&)> shown_;
    std::atomic<bool> russian_{false};
    // Observers, main thread only; posted notifications hold them weakly.
    std::shared_ptr<std::map<uint64_t, std::function<void()>>> observers_;
    uint64_t nextObserver_ = 0;
};

// The source of a layout: id "koravel:en" or "koravel:ru".
InputSource layoutSource(const Language& language);

}  // namespace koravel::ibus
