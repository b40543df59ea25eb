#include "platform/sim/sim_keyboard.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <utility>

#include "main/engine/key_characters.h"

namespace koravel::sim {

struct SimKeyboard::Taps {
    std::vector<SimEventTap*> live;
    std::string lastThreadName;
};

// A tap with its own thread. deliver() hands one event over and waits until the
// callback has returned, so the order of events and of their effects on the
// main queue is fixed, while the callback really runs on another thread.
class SimEventTap final : public EventTap {
  public:
    SimEventTap(uint64_t mask, TapCallback callback, std::weak_ptr<SimKeyboard::Taps> taps)
        : mask_(mask), callback_(std::move(callback)), taps_(std::move(taps)) {
        if (auto live = taps_.lock()) live->live.push_back(this);
    }

    ~SimEventTap() override {
        if (auto live = taps_.lock()) std::erase(live->live, this);
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    bool start(const std::string& threadName) override {
        if (thread_.joinable()) return true;
        enabled_ = true;
        if (auto live = taps_.lock()) live->lastThreadName = threadName;
        thread_ = std::thread([this, threadName] { run(threadName); });
        return true;
    }

    void enable() override { enabled_ = true; }

    // Main thread. Events of types outside the mask are not delivered; the
    // disabled notifications always are.
    void deliver(const KeyboardEvent& event) {
        bool notification =
            event.type == kEventTapDisabledByTimeout || event.type == kEventTapDisabledByUserInput;
        if (!thread_.joinable() || (!notification && !enabled_)) return;
        if (!notification && !(mask_ & eventMaskBit(event.type))) return;
        std::unique_lock lock(mutex_);
        pending_ = event;
        uint64_t ticket = ++handed_;
        wake_.notify_all();
        done_.wait(lock, [&] { return finished_ >= ticket; });
    }

    void disable(uint32_t reason) {
        if (!thread_.joinable() || !enabled_) return;
        enabled_ = false;
        KeyboardEvent notification;
        notification.type = reason;
        deliver(notification);
    }

  private:
    void run(const std::string& threadName) {
#ifdef __linux__
        // Linux thread names hold at most 15 characters.
        pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());
#endif
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return stop_ || pending_.has_value(); });
            if (!pending_) return;
            KeyboardEvent event = std::move(*pending_);
            pending_.reset();
            lock.unlock();
            callback_(event);
            lock.lock();
            ++finished_;
            done_.notify_all();
        }
    }

    const uint64_t mask_;
    TapCallback callback_;
    std::weak_ptr<SimKeyboard::Taps> taps_;
    bool enabled_ = false;  // main thread only
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::optional<KeyboardEvent> pending_;
    uint64_t handed_ = 0;
    uint64_t finished_ = 0;
    bool stop_ = false;
};

SimKeyboard::SimKeyboard(SimClock& clock, SimWorkspace& workspace, SimInputSources& inputSources,
                         SimHotKeys& hotKeys)
    : clock_(clock),
      workspace_(workspace),
      inputSources_(inputSources),
      hotKeys_(hotKeys),
      taps_(std::make_shared<Taps>()) {}

SimKeyboard::~SimKeyboard() = default;

std::string SimKeyboard::tapThreadName() const {
    return taps_->lastThreadName;
}
size_t SimKeyboard::liveTaps() const {
    return taps_->live.size();
}

std::unique_ptr<EventTap> SimKeyboard::createTap(uint64_t mask, TapCallback callback) {
    if (!listenPermitted || !callback) return nullptr;
    return std::make_unique<SimEventTap>(mask, std::move(callback), taps_);
}

std::u16string SimKeyboard::characterFor(int64_t keyCode, uint64_t flags) const {
    std::optional<char16_t> character = keyCharacter(
        keyCode, (flags & flag::kShift) != 0, inputSources_.currentLanguage().value_or(kEnglish));
    return character ? std::u16string(1, *character) : std::u16string();
}

std::optional<std::pair<int64_t, bool>> SimKeyboard::keyFor(char16_t character) {
    return keyForCharacter(character);
}

void SimKeyboard::disableTaps(uint32_t reason) {
    auto snapshot = taps_->live;
    for (SimEventTap* tap : snapshot)
        tap->disable(reason);
}

void SimKeyboard::userEvent(KeyboardEvent event) {
    event.timestamp = static_cast<uint64_t>(clock_.nowNanoseconds());
    if (holds_ > 0) {
        heldEvents_.push_back(std::move(event));
        return;
    }
    deliver(std::move(event), std::nullopt);
}

std::unique_ptr<KeyboardHold> SimKeyboard::holdKeyboard() {
    class Hold final : public KeyboardHold {
      public:
        explicit Hold(SimKeyboard& keyboard) : keyboard_(keyboard) { ++keyboard_.holds_; }
        ~Hold() override {
            if (--keyboard_.holds_ > 0) return;
            std::vector<KeyboardEvent> events = std::exchange(keyboard_.heldEvents_, {});
            for (KeyboardEvent& event : events)
                keyboard_.deliver(std::move(event), std::nullopt);
        }

      private:
        SimKeyboard& keyboard_;
    };
    ++holdsTaken;
    return std::make_unique<Hold>(*this);
}

bool SimKeyboard::postToProcess(int32_t pid, const KeyboardEvent& event) {
    if (!postPermitted) return false;
    posted.push_back({pid, event});
    clock_.scheduleDesktop(postLatency, [this, pid, event = KeyboardEvent(event)]() mutable {
        event.timestamp = static_cast<uint64_t>(clock_.nowNanoseconds());
        deliver(std::move(event), pid);
    });
    return true;
}

bool SimKeyboard::post(const KeyboardEvent& event) {
    if (!postPermitted) return false;
    posted.push_back({std::nullopt, event});
    clock_.scheduleDesktop(postLatency, [this, event = KeyboardEvent(event)]() mutable {
        event.timestamp = static_cast<uint64_t>(clock_.nowNanoseconds());
        deliver(std::move(event), std::nullopt);
    });
    return true;
}

void SimKeyboard::deliver(KeyboardEvent event, std::optional<int32_t> target) {
    // Taps see a copy each; a tap destroyed meanwhile is skipped.
    auto snapshot = taps_->live;
    for (SimEventTap* tap : snapshot) {
        if (std::find(taps_->live.begin(), taps_->live.end(), tap) != taps_->live.end()) {
            tap->deliver(event);
        }
    }
    if (event.type == kEventKeyDown &&
        (event.flags & (flag::kControl | flag::kOption | flag::kCommand)) && !target &&
        hotKeys_.press(event.keyCode, hotKeyModifiers(event.flags))) {
        return;
    }
    SimApplication* app = nullptr;
    if (target) {
        app = workspace_.application(*target);
        if (app && !app->acceptsPostedKeys) return;
    } else {
        app = workspace_.frontmost();
    }
    if (app) apply(*app, event);
}

void SimKeyboard::apply(SimApplication& app, const KeyboardEvent& event) {
    if (event.type != kEventKeyDown) return;
    auto element = app.focusedElement();
    if (!element || element->faults.ignoresKeys) return;
    uint64_t flags = event.flags;
    if (flags & flag::kCommand) {
        if (event.keyCode == key::kZ && !(flags & flag::kShift)) element->undo();
        if (event.keyCode == key::kA)
            element->select({0, static_cast<int64_t>(element->value().size())});
        return;
    }
    if (flags & flag::kControl) return;
    switch (event.keyCode) {
        case key::kBackspace:
            element->deleteBackward();
            return;
        case key::kLeftArrow:
            element->moveCaret(-1);
            return;
        case key::kRightArrow:
            element->moveCaret(1);
            return;
        default:
            break;
    }
    std::u16string text = event.text;
    // Without a Unicode string the layout decides; with Option held the layout's
    // alternate characters are not modelled, so nothing is typed.
    if (text.empty() && !(flags & flag::kOption)) text = characterFor(event.keyCode, flags);
    if (!text.empty()) element->insert(text);
}

}  // namespace koravel::sim
