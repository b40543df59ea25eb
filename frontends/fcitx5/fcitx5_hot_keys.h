#pragma once

// The hot keys of the fcitx5 module: chords the core registers are matched
// against the keys of the focused field on fcitx5's thread, kept from the
// application, and delivered to the handlers on the core's thread. They act
// only while a field served by fcitx5 has the focus.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "frontends/input_method/key_events.h"
#include "platform/hot_keys.h"
#include "platform/main_queue.h"

namespace koravel::fcitx5 {

class Fcitx5HotKeys final : public HotKeys {
  public:
    // `queue` is the core's and outlives this object.
    explicit Fcitx5HotKeys(MainQueue& queue);

    // fcitx5's thread: whether the key is a registered chord (its press) or
    // the release of one; such keys must not reach the application.
    bool consume(const input_method::ImKey& key);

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
    void deliver(HotKeyId id);

    MainQueue& queue_;
    std::mutex mutex_;  // guards chords_: fcitx5's thread matches against them
    uint64_t nextChord_ = 1;
    std::map<uint64_t, Chord> chords_;
    std::optional<uint32_t> heldScancode_;  // fcitx5's thread: a consumed press

    // The core's thread only.
    uint64_t nextHandler_ = 1;
    std::vector<std::pair<uint64_t, HotKeyHandler>> handlers_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace koravel::fcitx5
