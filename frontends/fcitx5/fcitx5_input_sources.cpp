#include "frontends/fcitx5/fcitx5_input_sources.h"

#include <fcitx/inputcontext.h>
#include <fcitx/inputmethodentry.h>
#include <fcitx/inputmethodgroup.h>
#include <fcitx/inputmethodmanager.h>

#include <map>

namespace koravel::fcitx5 {

Fcitx5InputSources::Fcitx5InputSources(fcitx::Instance& instance, MainQueue& queue)
    : instance_(instance),
      queue_(queue),
      observers_(std::make_shared<std::map<uint64_t, std::function<void()>>>()) {
    // A switch by the user's toggle, by another program over D-Bus or by the
    // correction; a new group changes the list and usually the current one.
    for (auto type : {fcitx::EventType::InputContextSwitchInputMethod,
                      fcitx::EventType::InputMethodGroupChanged})
        watchers_.push_back(instance_.watchEvent(type, fcitx::EventWatcherPhase::PostInputMethod,
                                                 [this](fcitx::Event&) { notify(); }));
}

Fcitx5InputSources::~Fcitx5InputSources() = default;

std::optional<InputSource> Fcitx5InputSources::sourceNamed(const std::string& name) const {
    const fcitx::InputMethodEntry* entry = instance_.inputMethodManager().entry(name);
    if (!entry) return std::nullopt;
    InputSource source;
    source.id = entry->uniqueName();
    source.name = entry->name();
    if (!entry->languageCode().empty()) source.languages.push_back(entry->languageCode());
    source.category =
        entry->isKeyboard() ? InputSourceCategory::keyboard : InputSourceCategory::inputMode;
    return source;
}

std::optional<InputSource> Fcitx5InputSources::current() {
    // Without a focused context fcitx5 answers for the last one that had the
    // focus, which is the one the next key goes to.
    std::string name = instance_.currentInputMethod();
    if (name.empty()) return std::nullopt;
    return sourceNamed(name);
}

std::optional<std::vector<InputSource>> Fcitx5InputSources::list(bool) {
    // fcitx5 knows of the installed layouts but only the group's are enabled;
    // the core never selects one the user has not put in the group.
    std::vector<InputSource> sources;
    for (const auto& item : instance_.inputMethodManager().currentGroup().inputMethodList())
        if (auto source = sourceNamed(item.name())) sources.push_back(std::move(*source));
    return sources;
}

bool Fcitx5InputSources::select(const InputSource& source) {
    const auto& items = instance_.inputMethodManager().currentGroup().inputMethodList();
    bool inGroup = std::any_of(items.begin(), items.end(),
                               [&](const auto& item) { return item.name() == source.id; });
    if (!inGroup) return false;
    fcitx::InputContext* context = instance_.mostRecentInputContext();
    if (!context) return false;
    instance_.setCurrentInputMethod(context, source.id, false);
    return true;
}

Subscription Fcitx5InputSources::observeChanges(std::function<void()> changed) {
    uint64_t id = nextObserver_++;
    observers_->emplace(id, std::move(changed));
    std::weak_ptr<std::map<uint64_t, std::function<void()>>> observers = observers_;
    return Subscription([observers, id] {
        if (auto live = observers.lock()) live->erase(id);
    });
}

void Fcitx5InputSources::notify() {
    // Later, so an observer reads the state after fcitx5 finished the switch.
    std::weak_ptr<std::map<uint64_t, std::function<void()>>> observers = observers_;
    queue_.post([observers] {
        auto live = observers.lock();
        if (!live) return;
        auto copy = *live;  // an observer may unsubscribe
        for (auto& [id, changed] : copy)
            if (live->count(id)) changed();
    });
}

}  // namespace koravel::fcitx5
