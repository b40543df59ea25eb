#include "platform/sim/sim_input_sources.h"

#include <utility>

namespace koravel::sim {

SimInputSources::SimInputSources(SimClock& clock) : clock_(clock) {
    reset(standardSources());
}

std::vector<SimInputSource> SimInputSources::standardSources() {
    SimInputSource english;
    english.source.id = "com.apple.keylayout.US";
    english.source.name = "U.S.";
    english.source.languages = {"en"};
    SimInputSource russian;
    russian.source.id = "com.apple.keylayout.Russian";
    russian.source.name = "Russian";
    russian.source.languages = {"ru"};
    return {english, russian};
}

void SimInputSources::reset(std::vector<SimInputSource> sources) {
    sources_ = std::move(sources);
    current_.clear();
    for (const auto& entry : sources_) {
        if (entry.source.enabled && entry.source.category == InputSourceCategory::keyboard) {
            current_ = entry.source.id;
            break;
        }
    }
}

SimInputSource* SimInputSources::find(const std::string& id) {
    for (auto& entry : sources_) {
        if (entry.source.id == id) return &entry;
    }
    return nullptr;
}

void SimInputSources::becomeCurrent(const std::string& id) {
    if (id == current_ || !find(id)) return;
    current_ = id;
    std::weak_ptr<std::map<uint64_t, std::function<void()>>> weak = observers_;
    clock_.post([weak] {
        auto live = weak.lock();
        if (!live) return;
        auto snapshot = *live;
        for (auto& [key, observer] : snapshot) {
            if (live->contains(key)) observer();
        }
    });
}

void SimInputSources::setCurrent(const std::string& id) {
    becomeCurrent(id);
}

std::optional<std::string> SimInputSources::currentLanguage() const {
    for (const auto& entry : sources_) {
        if (entry.source.id == current_ && !entry.source.languages.empty()) {
            return entry.source.languages.front();
        }
    }
    return std::nullopt;
}

std::optional<InputSource> SimInputSources::current() {
    if (currentUnavailable) return std::nullopt;
    if (auto* entry = find(current_)) return entry->source;
    return std::nullopt;
}

std::optional<std::vector<InputSource>> SimInputSources::list(bool includeAllInstalled) {
    if (listUnavailable) return std::nullopt;
    std::vector<InputSource> result;
    for (const auto& entry : sources_) {
        if (includeAllInstalled || entry.source.enabled) result.push_back(entry.source);
    }
    return result;
}

bool SimInputSources::select(const InputSource& source) {
    selectRequests.push_back(source.id);
    SimInputSource* entry = find(source.id);
    if (!entry || entry->refusesSelection || !entry->source.enabled ||
        !entry->source.selectCapable) {
        return false;
    }
    becomeCurrent(entry->switchesTo ? *entry->switchesTo : entry->source.id);
    return true;
}

Subscription SimInputSources::observeChanges(std::function<void()> changed) {
    uint64_t key = ++nextObserver_;
    (*observers_)[key] = std::move(changed);
    std::weak_ptr<std::map<uint64_t, std::function<void()>>> weak = observers_;
    return Subscription([weak, key] {
        if (auto live = weak.lock()) live->erase(key);
    });
}

}  // namespace koravel::sim
