#include "frontends/fcitx5/fcitx5_keys.h"

#include <cmath>

namespace koravel::fcitx5 {

class Fcitx5KeySource::Hold final : public KeyboardHold {
  public:
    Hold(Fcitx5KeySource& source) : source_(source), alive_(source.alive_) {}
    ~Hold() override {
        if (alive_.lock()) source_.endHold();
    }

  private:
    Fcitx5KeySource& source_;
    std::weak_ptr<int> alive_;
};

Fcitx5KeySource::Fcitx5KeySource(MainQueue& queue, input_method::FocusState& focus,
                                 std::function<void()> released)
    : queue_(queue), focus_(focus), released_(std::move(released)) {}

bool Fcitx5KeySource::deliver(const input_method::ImKey& key) {
    auto timestamp = uint64_t(std::llround(queue_.uptime() * 1e9));
    KeyboardEvent event = translator_.translate(key, timestamp);
    std::weak_ptr<KeyHandler> handler;
    {
        std::lock_guard lock(mutex_);
        if (holds_ > 0) return false;
        if (!started_) return true;
        handler = handler_;
        if (event.type == kEventKeyDown) ++taken_;
    }
    queue_.post([this, alive = std::weak_ptr<int>(alive_), handler, event] {
        if (!alive.lock()) return;
        if (event.type == kEventKeyDown) ++delivered_;
        if (auto live = handler.lock()) (*live)(event);
    });
    return true;
}

bool Fcitx5KeySource::holding() const {
    std::lock_guard lock(mutex_);
    return holds_ > 0;
}

std::unique_ptr<KeyboardHold> Fcitx5KeySource::hold() {
    std::lock_guard lock(mutex_);
    ++holds_;
    return std::make_unique<Hold>(*this);
}

void Fcitx5KeySource::endHold() {
    {
        std::lock_guard lock(mutex_);
        if (--holds_ > 0) return;
    }
    if (released_) released_();
}

uint64_t Fcitx5KeySource::actionsTaken() const {
    std::lock_guard lock(mutex_);
    return taken_;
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
