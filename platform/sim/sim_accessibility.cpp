#include "platform/sim/sim_accessibility.h"

#include <algorithm>
#include <utility>

#include "platform/sim/sim_text.h"

namespace koravel::sim {
namespace {

enum class Kind { application, window, text };

class SimElementRef final : public AccessibilityElement {
  public:
    SimElementRef(Kind kind, int32_t pid, uint64_t id) : kind(kind), pid(pid), id(id) {}
    bool equals(const AccessibilityElement& other) const override {
        auto* sim = dynamic_cast<const SimElementRef*>(&other);
        return sim && sim->kind == kind && sim->pid == pid && sim->id == id;
    }
    const Kind kind;
    const int32_t pid;
    const uint64_t id;
};

const SimElementRef* simRef(const ElementRef& element) {
    return dynamic_cast<const SimElementRef*>(element.get());
}

ElementRef makeRef(Kind kind, int32_t pid, uint64_t id) {
    return std::make_shared<SimElementRef>(kind, pid, id);
}

bool validRange(const TextRange& range, size_t size) {
    return range.location >= 0 && range.length >= 0 && range.end() <= static_cast<int64_t>(size);
}

}  // namespace

SimAccessibility::SimAccessibility(SimClock& clock, SimWorkspace& workspace)
    : clock_(clock), workspace_(workspace) {}

void SimAccessibility::setTrusted(bool value) {
    trusted = value;
    // Delivered by the main loop, as the platform's change signal is.
    clock_.post([weak = std::weak_ptr(trustObservers_)] {
        auto observers = weak.lock();
        if (!observers) return;
        const auto current = *observers;  // an observer may unsubscribe while told
        for (const auto& [key, changed] : current)
            changed();
    });
}

Subscription SimAccessibility::observeTrust(std::function<void()> changed) {
    const uint64_t key = ++nextTrustObserver_;
    (*trustObservers_)[key] = std::move(changed);
    return Subscription([weak = std::weak_ptr(trustObservers_), key] {
        if (auto observers = weak.lock()) observers->erase(key);
    });
}

ElementRef SimAccessibility::reference(const SimApplication& app,
                                       const SimTextElement& element) const {
    return makeRef(Kind::text, app.pid(), element.id());
}

ElementRef SimAccessibility::reference(const SimApplication& app, const SimWindow& window) const {
    return makeRef(Kind::window, app.pid(), window.id());
}

ElementRef SimAccessibility::applicationElement(int32_t pid) {
    return makeRef(Kind::application, pid, 0);
}

std::optional<AccessibilityValue> SimAccessibility::copyAttribute(const ElementRef& element,
                                                                  std::string_view name) {
    const SimElementRef* ref = simRef(element);
    if (!trusted || !ref) return std::nullopt;
    SimApplication* app = workspace_.application(ref->pid);
    if (!app || !app->accessible) return std::nullopt;

    switch (ref->kind) {
        case Kind::application: {
            if (name == ax::kRole) return std::u16string(ax::kApplicationRole);
            if (name == ax::kTitle && app->info.localizedName) {
                return utf16(*app->info.localizedName);
            }
            if (name == ax::kFocusedUIElement) {
                if (clock_.uptime() < focusUnansweredUntil) return std::nullopt;
                if (auto focused = app->focusedElement()) return reference(*app, *focused);
                return std::nullopt;
            }
            if (name == ax::kFocusedWindow) {
                if (auto window = app->focusedWindow()) return reference(*app, *window);
                return std::nullopt;
            }
            if (name == ax::kWindows) {
                ElementList windows;
                for (const auto& window : app->windows())
                    windows.push_back(reference(*app, *window));
                return windows;
            }
            return std::nullopt;
        }
        case Kind::window: {
            auto window = app->findWindow(ref->id);
            if (!window) return std::nullopt;
            if (name == ax::kRole) return std::u16string(ax::kWindowRole);
            if (name == ax::kTitle) return window->title;
            if (name == ax::kDocument && window->document) return *window->document;
            return std::nullopt;
        }
        case Kind::text: {
            auto text = app->findElement(ref->id);
            if (!text) return std::nullopt;
            if (auto found = text->faults.readOverrides.find(name);
                found != text->faults.readOverrides.end()) {
                return found->second;
            }
            if (name == ax::kRole) return text->role;
            if (name == ax::kSubrole) {
                if (text->subrole) return *text->subrole;
                return std::nullopt;
            }
            bool secure = text->subrole && *text->subrole == ax::kSecureTextFieldSubrole;
            TextState seen = text->accessibleState();
            if (name == ax::kValue) return secure ? std::u16string() : seen.value;
            if (name == ax::kSelectedTextRange) return seen.selection;
            if (name == ax::kSelectedText) {
                if (secure || !validRange(seen.selection, seen.value.size())) return std::nullopt;
                return seen.value.substr(static_cast<size_t>(seen.selection.location),
                                         static_cast<size_t>(seen.selection.length));
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool SimAccessibility::writeText(const std::shared_ptr<SimTextElement>& element,
                                 std::string_view name, const AccessibilityValue& value) {
    const TextFaults& faults = element->faults;
    if (faults.refusedWrites.contains(name)) return false;

    std::function<void(SimTextElement&)> apply;
    if (name == ax::kSelectedTextRange) {
        auto* range = std::get_if<TextRange>(&value);
        if (!range || !validRange(*range, element->value().size())) return false;
        apply = [range = *range](SimTextElement& e) {
            if (validRange(range, e.value().size())) e.select(range);
        };
    } else if (name == ax::kSelectedText) {
        auto* text = std::get_if<std::u16string>(&value);
        if (!text || !element->selectedTextSettable) return false;
        apply = [text = *text](SimTextElement& e) { e.insert(text); };
    } else if (name == ax::kValue) {
        auto* text = std::get_if<std::u16string>(&value);
        if (!text) return false;
        if (faults.ignoresValueWrites) {
            apply = [](SimTextElement&) {};
        } else {
            apply = [text = *text](SimTextElement& e) { e.setText(text); };
        }
    } else {
        return false;
    }

    accept(element, name, std::move(apply));
    return true;
}

void SimAccessibility::accept(const std::shared_ptr<SimTextElement>& element, std::string_view name,
                              std::function<void(SimTextElement&)> apply) {
    writes.emplace_back(element->id(), std::string(name));
    if (element->faults.writeDelay > 0) {
        std::weak_ptr<SimTextElement> weak = element;
        clock_.scheduleDesktop(element->faults.writeDelay, [weak, apply] {
            if (auto live = weak.lock()) apply(*live);
        });
    } else {
        apply(*element);
    }
    if (element->onWrite) element->onWrite(name);
}

std::shared_ptr<SimTextElement> SimAccessibility::textElement(const ElementRef& element) {
    const SimElementRef* ref = simRef(element);
    if (!trusted || !ref || ref->kind != Kind::text) return nullptr;
    SimApplication* app = workspace_.application(ref->pid);
    if (!app || !app->accessible) return nullptr;
    return app->findElement(ref->id);
}

bool SimAccessibility::setAttribute(const ElementRef& element, std::string_view name,
                                    const AccessibilityValue& value) {
    auto text = textElement(element);
    return text && writeText(text, name, value);
}

std::optional<bool> SimAccessibility::replaceText(const ElementRef& element,
                                                  std::u16string_view current, TextRange range,
                                                  std::u16string_view text) {
    auto field = textElement(element);
    if (!field) return false;
    if (!field->writesRanges) return std::nullopt;
    if (field->faults.refusedWrites.contains(kReplaceText) ||
        field->accessibleState().value != current || !validRange(range, current.size()))
        return false;
    accept(field, kReplaceText, [range, text = std::u16string(text)](SimTextElement& e) {
        if (!validRange(range, e.value().size())) return;
        e.select(range);
        e.insert(text);
    });
    return true;
}

bool SimAccessibility::isAttributeSettable(const ElementRef& element, std::string_view name) {
    const SimElementRef* ref = simRef(element);
    if (!trusted || !ref || ref->kind != Kind::text) return false;
    SimApplication* app = workspace_.application(ref->pid);
    if (!app || !app->accessible) return false;
    auto text = app->findElement(ref->id);
    if (!text || text->faults.refusedWrites.contains(name)) return false;
    if (name == ax::kSelectedText) return text->selectedTextSettable;
    return name == ax::kSelectedTextRange || name == ax::kValue;
}

bool SimAccessibility::performAction(const ElementRef& element, std::string_view name) {
    const SimElementRef* ref = simRef(element);
    if (!trusted || !ref || ref->kind != Kind::window || name != ax::kRaiseAction) return false;
    SimApplication* app = workspace_.application(ref->pid);
    if (!app || !app->accessible) return false;
    auto window = app->findWindow(ref->id);
    if (!window) return false;
    app->focusWindow(*window);
    return true;
}

}  // namespace koravel::sim
