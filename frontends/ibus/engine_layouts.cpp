#include "frontends/ibus/engine_layouts.h"

namespace koravel::ibus {

InputSource layoutSource(const Language& language) {
    const bool russian = language == kRussian;
    return InputSource{russian ? "koravel:ru" : "koravel:en",
                       russian ? "Русская" : "English",
                       {russian ? kRussian : kEnglish},
                       InputSourceCategory::keyboard,
                       true,
                       true};
}

EngineLayouts::EngineLayouts(MainQueue& queue, std::function<void(const Language&)> shown)
    : queue_(queue),
      shown_(std::move(shown)),
      observers_(std::make_shared<std::map<uint64_t, std::function<void()>>>()) {}

Language EngineLayouts::language() const {
    return russian_.load() ? kRussian : kEnglish;
}

bool EngineLayouts::setLanguage(const Language& language) {
    const bool russian = language == kRussian;
    if (russian_.exchange(russian) == russian) return false;
    changed();
    return true;
}

void EngineLayouts::toggle() {
    setLanguage(otherLanguage(language()));
}

void EngineLayouts::changed() {
    if (shown_) shown_(language());
    std::weak_ptr<std::map<uint64_t, std::function<void()>>> weak = observers_;
    queue_.post([weak] {
        auto observers = weak.lock();
        if (!observers) return;
        // A copy: an observer may unsubscribe while being told.
        auto current = *observers;
        for (auto& [id, observer] : current)
            observer();
    });
}

std::optional<InputSource> EngineLayouts::current() {
    return layoutSource(language());
}

std::optional<std::vector<InputSource>> EngineLayouts::list(bool) {
    return std::vector<InputSource>{layoutSource(kEnglish), layoutSource(kRussian)};
}

bool EngineLayouts::select(const InputSource& source) {
    if (source.id != "koravel:en" && source.id != "koravel:ru") return false;
    setLanguage(source.id == "koravel:ru" ? kRussian : kEnglish);
    return true;
}

Subscription EngineLayouts::observeChanges(std::function<void()> changed) {
    const uint64_t id = nextObserver_++;
    (*observers_)[id] = std::move(changed);
    std::weak_ptr<std::map<uint64_t, std::function<void()>>> weak = observers_;
    return Subscription([weak, id] {
        if (auto observers = weak.lock()) observers->erase(id);
    });
}

}  // namespace koravel::ibus
