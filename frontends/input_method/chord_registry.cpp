#include "frontends/input_method/chord_registry.h"

#include <vector>

#include "platform/keyboard_vocabulary.h"

namespace koravel::input_method {

ChordRegistry::ChordRegistry(MainQueue& queue) : queue_(queue) {}

bool ChordRegistry::press(int64_t keyCode, uint64_t flags) {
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

void ChordRegistry::dispatch(HotKeyId id) {
    std::weak_ptr<Handlers> weak = handlers_;
    queue_.post([weak, id] {
        auto handlers = weak.lock();
        if (!handlers) return;
        // Newest first, until one handles it; a handler may remove handlers.
        std::vector<HotKeyHandler> order;
        for (auto it = handlers->rbegin(); it != handlers->rend(); ++it)
            order.push_back(it->second);
        for (const HotKeyHandler& handler : order)
            if (handler(HotKeyEvent{id}) == HotKeyResult::handled) return;
    });
}

std::optional<HotKeyHandlerRef> ChordRegistry::installHandler(HotKeyHandler handler) {
    const uint64_t ref = nextHandler_++;
    (*handlers_)[ref] = std::move(handler);
    return HotKeyHandlerRef{ref};
}

void ChordRegistry::removeHandler(HotKeyHandlerRef handler) {
    handlers_->erase(handler.value);
}

std::optional<HotKeyRef> ChordRegistry::registerHotKey(int64_t keyCode, uint32_t modifiers,
                                                       HotKeyId id) {
    std::lock_guard lock(mutex_);
    for (const auto& [ref, chord] : chords_)
        if (chord.keyCode == keyCode && chord.modifiers == modifiers) return std::nullopt;
    const uint64_t ref = nextChord_++;
    chords_[ref] = Chord{keyCode, modifiers, id};
    return HotKeyRef{ref};
}

void ChordRegistry::unregisterHotKey(HotKeyRef hotKey) {
    std::lock_guard lock(mutex_);
    chords_.erase(hotKey.value);
}

}  // namespace koravel::input_method
