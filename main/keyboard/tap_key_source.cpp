#include "main/keyboard/tap_key_source.h"

#include <utility>

#include "main/keyboard/synthetic_marker.h"

namespace koravel {

namespace {

constexpr const char* kTapThreadName = "Koravel keyboard monitor";

}  // namespace

TapKeySource::TapKeySource(KeyboardEvents& keyboard, MainQueue& queue)
    : keyboard_(keyboard), deferred_(queue) {}

TapKeySource::~TapKeySource() {
    stop();
}

void TapKeySource::stop() {
    tap_.reset();
}

bool TapKeySource::start(KeyHandler handler) {
    if (tap_) return true;
    handler_ = std::move(handler);
    // Runs on the monitoring thread: filter, copy, post. It touches no state of
    // this source; the posted work checks that the source still lives.
    TapCallback callback = [&queue = deferred_.queue(), alive = deferred_.token(), taken = taken_,
                            self = this](const KeyboardEvent& event) {
        if (event.userData == kSyntheticEventMarker) return;
        const uint64_t count = event.type == kEventKeyDown || event.type == kEventLeftMouseDown
                                   ? taken->fetch_add(1) + 1
                                   : taken->load();
        queue.post([alive, self, copy = event, count] {
            if (!alive.lock()) return;
            self->delivered_ = count;
            if (self->handler_) self->handler_(copy);
        });
    };
    std::unique_ptr<EventTap> created = keyboard_.createTap(kMonitorEventMask, std::move(callback));
    if (!created || !created->start(kTapThreadName)) return false;
    tap_ = std::move(created);
    return true;
}

void TapKeySource::resume() {
    if (tap_) tap_->enable();
}

}  // namespace koravel
