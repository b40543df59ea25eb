#include "frontends/input_method/held_key_source.h"

namespace koravel::input_method {

class HeldKeySource::Hold final : public KeyboardHold {
  public:
    explicit Hold(HeldKeySource& source) : source_(source), alive_(source.alive_) {}
    ~Hold() override {
        if (alive_.lock()) source_.endHold();
    }

  private:
    HeldKeySource& source_;
    std::weak_ptr<int> alive_;
};

HeldKeySource::HeldKeySource(MainQueue& queue, std::function<bool()> secure,
                             std::function<void()> released)
    : queue_(queue), secure_(std::move(secure)), released_(std::move(released)) {}

bool HeldKeySource::deliver(const KeyboardEvent& event) {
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

bool HeldKeySource::holding() const {
    std::lock_guard lock(mutex_);
    return holds_ > 0;
}

bool HeldKeySource::start(KeyHandler handler) {
    if (started_) return true;
    std::lock_guard lock(mutex_);
    handler_ = std::make_shared<KeyHandler>(std::move(handler));
    started_ = true;
    return true;
}

void HeldKeySource::stop() {
    std::lock_guard lock(mutex_);
    handler_.reset();
    started_ = false;
}

std::unique_ptr<KeyboardHold> HeldKeySource::hold() {
    std::lock_guard lock(mutex_);
    ++holds_;
    return std::make_unique<Hold>(*this);
}

void HeldKeySource::endHold() {
    {
        std::lock_guard lock(mutex_);
        if (--holds_ > 0) return;
    }
    if (released_) released_();
}

uint64_t HeldKeySource::actionsTaken() const {
    std::lock_guard lock(mutex_);
    return taken_;
}

}  // namespace koravel::input_method
