#include "platform/sim/sim_hot_keys.h"

#include <algorithm>

namespace koravel::sim {

SimHotKeys::SimHotKeys(SimClock& clock) : clock_(clock) {}

void SimHotKeys::takeByOtherProgram(int64_t keyCode, uint32_t modifiers) {
    taken_.insert({keyCode, modifiers});
}

void SimHotKeys::releaseByOtherProgram(int64_t keyCode, uint32_t modifiers) {
    taken_.erase({keyCode, modifiers});
}

bool SimHotKeys::isRegistered(int64_t keyCode, uint32_t modifiers) const {
    return std::any_of(registrations_.begin(), registrations_.end(), [&](const auto& entry) {
        return entry.second.keyCode == keyCode && entry.second.modifiers == modifiers;
    });
}

std::vector<SimHotKeys::Registration> SimHotKeys::registrations() const {
    std::vector<Registration> result;
    for (const auto& [ref, registration] : registrations_)
        result.push_back(registration);
    return result;
}

bool SimHotKeys::press(int64_t keyCode, uint32_t modifiers) {
    if (taken_.contains({keyCode, modifiers})) return true;
    for (const auto& [ref, registration] : registrations_) {
        if (registration.keyCode == keyCode && registration.modifiers == modifiers) {
            HotKeyEvent event{registration.id};
            std::weak_ptr<bool> alive = alive_;
            clock_.post([this, alive, event] {
                if (auto live = alive.lock(); live && *live) dispatch(event);
            });
            return true;
        }
    }
    return false;
}

HotKeyResult SimHotKeys::dispatch(const HotKeyEvent& event) {
    // A handler may remove itself or others while running: walk a snapshot.
    auto snapshot = handlers_;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        bool stillInstalled = std::any_of(handlers_.begin(), handlers_.end(),
                                          [&](const auto& h) { return h.first == it->first; });
        if (stillInstalled && it->second(event) == HotKeyResult::handled) {
            return HotKeyResult::handled;
        }
    }
    return HotKeyResult::notHandled;
}

std::optional<HotKeyHandlerRef> SimHotKeys::installHandler(HotKeyHandler handler) {
    if (installFails || !handler) return std::nullopt;
    uint64_t ref = ++nextRef_;
    handlers_.emplace_back(ref, std::move(handler));
    return HotKeyHandlerRef{ref};
}

void SimHotKeys::removeHandler(HotKeyHandlerRef handler) {
    std::erase_if(handlers_, [&](const auto& h) { return h.first == handler.value; });
}

std::optional<HotKeyRef> SimHotKeys::registerHotKey(int64_t keyCode, uint32_t modifiers,
                                                    HotKeyId id) {
    ++registerCalls;
    if (taken_.contains({keyCode, modifiers}) || isRegistered(keyCode, modifiers)) {
        return std::nullopt;
    }
    uint64_t ref = ++nextRef_;
    registrations_[ref] = Registration{keyCode, modifiers, id};
    return HotKeyRef{ref};
}

void SimHotKeys::unregisterHotKey(HotKeyRef hotKey) {
    registrations_.erase(hotKey.value);
}

}  // namespace koravel::sim
