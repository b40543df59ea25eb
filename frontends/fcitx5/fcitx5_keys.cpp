#include "frontends/fcitx5/fcitx5_keys.h"

#include <cmath>

namespace koravel::fcitx5 {

Fcitx5KeySource::Fcitx5KeySource(MainQueue& queue, Fcitx5Focus& focus)
    : queue_(queue), focus_(focus) {}

void Fcitx5KeySource::deliver(const input_method::ImKey& key) {
    if (!started_) return;
    auto timestamp = uint64_t(std::llround(queue_.uptime() * 1e9));
    KeyboardEvent event = translator_.translate(key, timestamp);
    std::weak_ptr<KeyHandler> handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
    }
    queue_.post([handler, event] {
        if (auto live = handler.lock()) (*live)(event);
    });
}

bool Fcitx5KeySource::start(KeyHandler handler) {
    if (started_) return true;
    std::lock_guard lock(mutex_);
    handler_ = std::make_shared<KeyHandler>(std::move(handler));
    started_ = true;
    return true;
}

void Fcitx5KeySource::stop() {
    std::lock_guard lock(mutex_);
    handler_.reset();
    started_ = false;
}

}  // namespace koravel::fcitx5
