#pragma once

// The hot keys of an input-method front end: the chords the core registers
// are matched against the keys of the focused field on the framework's
// thread (the front end keeps a matched key from the application), and
// delivered to the handlers on the core's thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/hot_keys.h"
#include "platform/main_queue.h"

namespace koravel::input_method {

class ChordRegistry final : public HotKeys {
  public:
    // `queue` is the core's and outlives the registry.
    explicit ChordRegistry(MainQueue& queue);

    // The framework's thread: whether a key press (its virtual key code and
    // event flags) is a registered chord; when it is, the press is delivered
    // to the handlers on the core's thread.
    bool press(int64_t keyCode, uint64_t flags);

    // The core's thread.
    std::optional<HotKeyHandlerRef> installHandler(HotKeyHandler handler) override;
    void removeHandler(HotKeyHandlerRef handler) override;
    std::optional<HotKeyRef> registerHotKey(int64_t keyCode, uint32_t modifiers,
                                            HotKeyId id) override;
    void unregisterHotKey(HotKeyRef hotKey) override;

  private:
    struct Chord {
        int64_t keyCode;
        uint32_t modifiers;
        HotKeyId id;
    };
    using Handlers = std::map<uint64_t, HotKeyHandler>;
    void dispatch(HotKeyId id);

    MainQueue& queue_;
    std::mutex mutex_;  // guards chords_: the framework's thread matches against them
    std::map<uint64_t, Chord> chords_;
    uint64_t nextChord_ = 1;
    // The core's thread only; posted deliveries hold them weakly.
    std::shared_ptr<Handlers> handlers_ = std::make_shared<Handlers>();
    uint64_t nextHandler_ = 1;
};

}  // namespace koravel::input_method
