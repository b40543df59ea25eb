#pragma once

// A simulated hot-key registry. Chords can already belong to other programs;
// a press of one of this program's chords reaches its handlers on the main
// queue.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/hot_keys.h"
#include "platform/sim/sim_clock.h"

namespace koravel::sim {

class SimHotKeys final : public HotKeys {
  public:
    explicit SimHotKeys(SimClock& clock);
    ~SimHotKeys() override { *alive_ = false; }

    struct Registration {
        int64_t keyCode;
        uint32_t modifiers;
        HotKeyId id;
    };

    bool installFails = false;
    // Another program holds the chord (registrations of it fail).
    void takeByOtherProgram(int64_t keyCode, uint32_t modifiers);
    void releaseByOtherProgram(int64_t keyCode, uint32_t modifiers);

    // The user presses the chord. True when some program holds it (the key then
    // goes to no application); a chord of this program is delivered to its
    // handlers on the main queue.
    bool press(int64_t keyCode, uint32_t modifiers);
    // Hands an event to the handlers at once, newest first; notHandled when none
    // takes it.
    HotKeyResult dispatch(const HotKeyEvent& event);

    bool isRegistered(int64_t keyCode, uint32_t modifiers) const;
    std::vector<Registration> registrations() const;
    size_t handlerCount() const { return handlers_.size(); }
    int64_t registerCalls = 0;

    // HotKeys
    std::optional<HotKeyHandlerRef> installHandler(HotKeyHandler handler) override;
    void removeHandler(HotKeyHandlerRef handler) override;
    std::optional<HotKeyRef> registerHotKey(int64_t keyCode, uint32_t modifiers,
                                            HotKeyId id) override;
    void unregisterHotKey(HotKeyRef hotKey) override;

  private:
    SimClock& clock_;
    uint64_t nextRef_ = 0;
    std::vector<std::pair<uint64_t, HotKeyHandler>> handlers_;
    std::map<uint64_t, Registration> registrations_;
    std::set<std::pair<int64_t, uint32_t>> taken_;
    // Outstanding deliveries check this, so none runs after destruction.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace koravel::sim
