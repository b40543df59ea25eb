#pragma once

// The keys of the focused field as the core receives them from the engine: the
// key source of the keyboard monitor, and the hot keys, which the engine sees
// as keys of the field and keeps from the application. The IBus thread
// delivers; handlers run on the main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "main/keyboard/key_source.h"
#include "platform/hot_keys.h"
#include "platform/main_queue.h"

namespace koravel::ibus {

class EngineKeySource final : public KeySource {
  public:
    // `secure` answers whether keys must be left alone (a password field, or
    // no field at all); it is called on the main thread.
    EngineKeySource(MainQueue& queue, std::function<bool()> secure);

    // IBus thread: hands the event to the handler on the main thread.
    void deliver(const KeyboardEvent& event);

    bool start(KeyHandler handler) override;
    // Stops delivering, so that another monitor can start.
    void stop();
    bool started() const override { return started_; }
    void resume() override {}
    bool mayListen() override { return true; }
    bool secureInputEnabled() override { return secure_(); }

  private:
    MainQueue& queue_;
    std::function<bool()> secure_;
    // The handler lives on the main thread; posted events hold it weakly. The
    // lock guards the pointer, which the IBus thread reads.
    std::mutex mutex_;
    std::shared_ptr<KeyHandler> handler_;
    bool started_ = false;
};

class EngineHotKeys final : public HotKeys {
  public:
    explicit EngineHotKeys(MainQueue& queue);

    // IBus thread: whether a key press is a registered chord; when it is, the
    // press is delivered to the handlers on the main thread.
    bool press(int64_t keyCode, uint64_t flags);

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
    void dispatch(HotKeyId id);

    MainQueue& queue_;
    std::mutex mutex_;  // guards chords_: the IBus thread matches against them
    std::map<uint64_t, Chord> chords_;
    uint64_t nextChord_ = 1;
    // Main thread only.
    std::shared_ptr<std::map<uint64_t, HotKeyHandler>> handlers_;
    uint64_t nextHandler_ = 1;
};

}  // namespace koravel::ibus
