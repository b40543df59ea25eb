#include "frontends/fcitx5/fcitx5_hot_keys.h"

#include <algorithm>

#include "platform/keyboard_vocabulary.h"

namespace koravel::fcitx5 {
Fcitx5HotKeys::Fcitx5HotKeys(MainQueue& queue) : queue_(queue) {}

bool Fcitx5HotKeys::consume(const input_method::ImKey& key) {
    if (key.release) {
        // The release of a chord's key goes with its press.
        if (heldScancode_ != key.scancode) return false;
        heldScancode_.reset();
        return true;
    }
    std::optional<int64_t> keyCode = input_method::virtualKeyForScancode(key.scancode);
    if (!keyCode) return false;
    const uint32_t modifiers = hotKeyModifiers(input_method::flagsFromState(key.state));
    std::optional<HotKeyId> matched;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [ref, chord] : chords_)
            if (chord.keyCode == *keyCode && chord.modifiers == modifiers) matched = chord.id;
    }
    if (!matched) return false;
    heldScancode_ = key.scancode;
    std::weak_ptr<int> alive = alive_;
    queue_.post([this, alive, id = *matched] {
        if (alive.lock()) deliver(id);
    });
    return true;
}

void Fcitx5HotKeys::deliver(HotKeyId id) {
    // Newest first, until one takes it; a handler may remove handlers.
    auto handlers = handlers_;
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
        if (it->second(HotKeyEvent{id}) == HotKeyResult::handled) return;
}

std::optional<HotKeyHandlerRef> Fcitx5HotKeys::installHandler(HotKeyHandler handler) {
    uint64_t ref = nextHandler_++;
    handlers_.emplace_back(ref, std::move(handler));
    return HotKeyHandlerRef{ref};
}

void Fcitx5HotKeys::removeHandler(HotKeyHandlerRef handler) {
    std::erase_if(handlers_, [&](const auto& entry) { return entry.first == handler.value; });
}

std::optional<HotKeyRef> Fcitx5HotKeys::registerHotKey(int64_t keyCode, uint32_t modifiers,
                                                       HotKeyId id) {
    std::lock_guard lock(mutex_);
    bool taken = std::any_of(chords_.begin(), chords_.end(), [&](const auto& entry) {
        return entry.second.keyCode == keyCode && entry.second.modifiers == modifiers;
    });
    if (taken) return std::nullopt;
    uint64_t ref = nextChord_++;
    chords_.emplace(ref, Chord{keyCode, modifiers, id});
    return HotKeyRef{ref};
}

void Fcitx5HotKeys::unregisterHotKey(HotKeyRef hotKey) {
    std::lock_guard lock(mutex_);
    chords_.erase(hotKey.value);
}

}  // namespace koravel::fcitx5
