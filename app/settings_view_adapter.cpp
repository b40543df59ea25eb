#include "app/settings_view_adapter.h"

#include <vector>

namespace koravel {

SettingsViewAdapter::SettingsViewAdapter(SettingsModel& model, MainQueue& queue)
    : model_(model), queue_(queue) {
    modelObservation_ = model_.observe([this](SettingsModel::Property) { changed(); });
}

SettingsViewAdapter::~SettingsViewAdapter() {
    alive_.reset();
}

Subscription SettingsViewAdapter::observe(std::function<void()> changed) {
    const uint64_t key = ++nextObserver_;
    observers_.emplace(key, std::move(changed));
    return Subscription([alive = std::weak_ptr<int>(alive_), this, key] {
        if (alive.lock()) observers_.erase(key);
    });
}

void SettingsViewAdapter::changed() {
    if (redrawPending_) return;
    redrawPending_ = true;
    queue_.post([alive = std::weak_ptr<int>(alive_), this] {
        if (!alive.lock()) return;
        redrawPending_ = false;
        std::vector<std::function<void()>> current;
        for (const auto& [key, observer] : observers_)
            current.push_back(observer);
        for (const auto& observer : current)
            observer();
    });
}

}  // namespace koravel
