#include "frontends/ibus/engine_keys.h"

#include <vector>

namespace koravel::ibus {

EngineKeySource::EngineKeySource(MainQueue& queue, std::function<bool()> secure)
    : queue_(queue), secure_(std::move(secure)) {}

void EngineKeySource::deliver(const KeyboardEvent& event) {
    std::weak_ptr<KeyHandler> weak;
    {
        std::lock_guard lock(mutex_);
        weak = handler_;
    }
    queue_.post([weak, event] {
        if (auto handler = weak.lock()) (*handler)(event);
    });
}

bool EngineKeySource::start(KeyHandler handler) {
    if (started_) return true;
    std::lock_guard lock(mutex_);
    handler_ = std::make_shared<KeyHandler>(std::move(handler));
    started_ = true;
    return true;
}

void EngineKeySource::stop() {
    std::lock_guard lock(mutex_);
    handler_.reset();
    started_ = false;
}

EngineHotKeys::EngineHotKeys(MainQueue& queue)
    : queue_(queue), handlers_(std::make_shared<std::map<uint64_t, HotKeyHandler>>()) {}

bool EngineHotKeys::press(int64_t keyCode, uint64_t flags) {
    const uint32_t modifiers = hotKeyModifiers(flags);
    std::optional<HotKeyId> id;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [ref, chord] : chords_)
            if (chord.keyCode == keyCode && chord.modifiers == modifiers) id = chord.id;
    }
    if (!id) return false;
    dispatch(*id);
    return true;
}

void EngineHotKeys::dispatch(HotKeyId id) {
    std::weak_ptr<std::map<uint64_t, HotKeyHandler>> weak = handlers_;
    queue_.post([weak, id] {
        auto handlers = weak.lock();
        if (!handlers) return;
        // Newest first, until one handles it.
        std::vector<HotKeyHandler> order;
        for (auto it = handlers->rbegin(); it != handlers->rend(); ++it)
            order.push_back(it->second);
        for (const HotKeyHandler& handler : order)
            if (handler(HotKeyEvent{id}) == HotKeyResult::handled) return;
    });
}

std::optional<HotKeyHandlerRef> EngineHotKeys::installHandler(HotKeyHandler handler) {
    const uint64_t ref = nextHandler_++;
    (*handlers_)[ref] = std::move(handler);
    return HotKeyHandlerRef{ref};
}

void EngineHotKeys::removeHandler(HotKeyHandlerRef handler) {
    handlers_->erase(handler.value);
}

std::optional<HotKeyRef> EngineHotKeys::registerHotKey(int64_t keyCode, uint32_t modifiers,
                                                       HotKeyId id) {
    std::lock_guard lock(mutex_);
    for (const auto& [ref, chord] : chords_)
        if (chord.keyCode == keyCode && chord.modifiers == modifiers) return std::nullopt;
    const uint64_t ref = nextChord_++;
    chords_[ref] = Chord{keyCode, modifiers, id};
    return HotKeyRef{ref};
}

void EngineHotKeys::unregisterHotKey(HotKeyRef hotKey) {
    std::lock_guard lock(mutex_);
    chords_.erase(hotKey.value);
}

}  // namespace koravel::ibus
