#pragma once

// The simulated keyboard. Every event (the user's, and those the program posts)
// first passes the listen-only taps: each tap's callback runs on the tap's own
// thread while the keyboard waits for it, so delivery stays deterministic. Then
// a held hot-key chord takes the key, or the receiving application applies it
// to its focused field.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/keyboard_events.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_hot_keys.h"
#include "platform/sim/sim_input_sources.h"
#include "platform/sim/sim_workspace.h"

namespace koravel::sim {

class SimEventTap;

class SimKeyboard final : public KeyboardEvents {
  public:
    SimKeyboard(SimClock& clock, SimWorkspace& workspace, SimInputSources& inputSources,
                SimHotKeys& hotKeys);
    ~SimKeyboard() override;

    bool listenPermitted = true;
    bool postPermitted = true;
    bool secureInput = false;
    // The simulated system's undo chord with Z.
    uint64_t undoChord = flag::kCommand;
    // Posted events reach their target this much later (desktop work).
    double postLatency = 0.001;

    struct Posted {
        std::optional<int32_t> pid;  // absent: posted system-wide
        KeyboardEvent event;
    };
    std::vector<Posted> posted;

    // The user's keyboard and mouse, now: taps see the event, then the frontmost
    // application gets it. The timestamp is set to the current time.
    void userEvent(KeyboardEvent event);
    // The system disables every tap (kEventTapDisabledByTimeout or ...ByUserInput):
    // each is told once and stays silent until re-enabled.
    void disableTaps(uint32_t reason);

    // The name the newest started tap thread was given; empty before any.
    std::string tapThreadName() const;
    size_t liveTaps() const;

    // The character a key types with the given flags in the current layout (empty
    // for keys that type nothing): the US layout, or the Russian one when the
    // current input source's language is "ru".
    std::u16string characterFor(int64_t keyCode, uint64_t flags) const;
    // The key and Shift state that types `character`, on the US layout for ASCII
    // and on the Russian one for Cyrillic; absent when no key does.
    static std::optional<std::pair<int64_t, bool>> keyFor(char16_t character);

    // KeyboardEvents
    std::unique_ptr<EventTap> createTap(uint64_t mask, TapCallback callback) override;
    bool mayListen() override { return listenPermitted; }
    bool mayPost() override { return postPermitted; }
    bool secureInputEnabled() override { return secureInput; }
    uint64_t undoModifiers() const override { return undoChord; }
    bool postToProcess(int32_t pid, const KeyboardEvent& event) override;
    bool post(const KeyboardEvent& event) override;

    struct Taps;

  private:
    void deliver(KeyboardEvent event, std::optional<int32_t> target);
    void apply(SimApplication& app, const KeyboardEvent& event);

    SimClock& clock_;
    SimWorkspace& workspace_;
    SimInputSources& inputSources_;
    SimHotKeys& hotKeys_;
    std::shared_ptr<Taps> taps_;
};

}  // namespace koravel::sim
