#include "frontends/fcitx5/fcitx5_input_sources.h"

#include <fcitx/inputcontext.h>
#include <fcitx/inputmethodentry.h>
#include <fcitx/inputmethodgroup.h>
#include <fcitx/inputmethodmanager.h>

#include <algorithm>

namespace koravel::fcitx5 {

Fcitx5InputSources::Fcitx5InputSources(fcitx::Instance& instance, MainQueue& queue,
                                       Dispatch dispatch, Switched switched)
    : instance_(instance),
      queue_(queue),
      dispatch_(std::move(dispatch)),
      switched_(std::move(switched)) {
    // A switch by the user's toggle, by another program over D-Bus or by the
    // correction; a new group changes the list; a focus change may bring
    // another context's input method.
    for (auto type :
         {fcitx::EventType::InputContextSwitchInputMethod,
          fcitx::EventType::InputMethodGroupChanged, fcitx::EventType::InputContextFocusIn})
        watchers_.push_back(instance_.watchEvent(type, fcitx::EventWatcherPhase::PostInputMethod,
                                                 [this](fcitx::Event&) { refresh(); }));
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

void Fcitx5InputSources::refresh() {
    // Addons load before the groups do: until then there is no list.
    if (instance_.inputMethodManager().groupCount() == 0) return;
    std::vector<InputSource> sources;
    for (const auto& item : instance_.inputMethodManager().currentGroup().inputMethodList())
        if (auto source = sourceNamed(item.name())) sources.push_back(std::move(*source));
    // Without a focused context fcitx5 answers for the last one that had the
    // focus, which is the one the next key goes to.
    std::optional<InputSource> current = sourceNamed(instance_.currentInputMethod());
    // Told even when the core's own selection already shows in current_.
    if (current && switched_) switched_(*current);
    {
        std::lock_guard lock(mutex_);
        if (current == current_ && sources == list_) return;
        current_ = std::move(current);
        list_ = std::move(sources);
    }
    std::weak_ptr<Observers> observers = observers_;
    queue_.post([observers] {
        auto live = observers.lock();
        if (!live) return;
        auto copy = *live;  // an observer may unsubscribe
        for (auto& [id, changed] : copy)
            if (live->count(id)) changed();
    });
}

std::optional<InputSource> Fcitx5InputSources::current() {
    std::lock_guard lock(mutex_);
    return current_;
}

std::optional<std::vector<InputSource>> Fcitx5InputSources::list(bool) {
    // fcitx5 knows of every installed layout but only the group's are the
    // user's; the core never selects one the user has not put there.
    std::lock_guard lock(mutex_);
    return list_;
}

bool Fcitx5InputSources::select(const InputSource& source) {
    {
        std::lock_guard lock(mutex_);
        if (std::none_of(list_.begin(), list_.end(),
                         [&](const InputSource& item) { return item.id == source.id; }))
            return false;
        // What the core reads next is what it asked for: fcitx5's thread
        // confirms (or corrects) it once the switch is made.
        if (current_ && current_->id != source.id) current_ = source;
    }
    dispatch_([this, id = source.id] {
        if (fcitx::InputContext* context = instance_.mostRecentInputContext())
            instance_.setCurrentInputMethod(context, id, false);
        refresh();
    });
    return true;
}

Subscription Fcitx5InputSources::observeChanges(std::function<void()> changed) {
    uint64_t id = nextObserver_++;
    observers_->emplace(id, std::move(changed));
    std::weak_ptr<Observers> observers = observers_;
    return Subscription([observers, id] {
        if (auto live = observers.lock()) live->erase(id);
    });
}

}  // namespace koravel::fcitx5
