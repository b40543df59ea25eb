#pragma once

// Simulated input sources: a list with properties, a current one, sources that
// refuse selection or switch to the wrong one silently, change notifications
// on the main queue.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/input_sources.h"
#include "platform/sim/sim_clock.h"

namespace koravel::sim {

struct SimInputSource {
    InputSource source;
    // select() answers an error.
    bool refusesSelection = false;
    // select() answers success but this source becomes current instead (the id of
    // another source, or the empty string: nothing changes).
    std::optional<std::string> switchesTo;
};

class SimInputSources final : public InputSources {
  public:
    explicit SimInputSources(SimClock& clock);

    // English (US) and Russian keyboards, both enabled; English current.
    static std::vector<SimInputSource> standardSources();

    // Replaces the list; the first enabled keyboard source becomes current.
    void reset(std::vector<SimInputSource> sources);
    SimInputSource* find(const std::string& id);
    // The user switches (observers are told).
    void setCurrent(const std::string& id);
    std::optional<std::string> currentLanguage() const;

    bool currentUnavailable = false;
    bool listUnavailable = false;
    // The ids select() was asked for, in order.
    std::vector<std::string> selectRequests;

    // InputSources
    std::optional<InputSource> current() override;
    std::optional<std::vector<InputSource>> list(bool includeAllInstalled) override;
    bool select(const InputSource& source) override;
    Subscription observeChanges(std::function<void()> changed) override;

  private:
    void becomeCurrent(const std::string& id);

    SimClock& clock_;
    std::vector<SimInputSource> sources_;
    std::string current_;
    std::shared_ptr<std::map<uint64_t, std::function<void()>>> observers_ =
        std::make_shared<std::map<uint64_t, std::function<void()>>>();
    uint64_t nextObserver_ = 0;
};

}  // namespace koravel::sim
