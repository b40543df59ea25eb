#include "frontends/ibus/engine_keys.h"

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

}  // namespace koravel::ibus
