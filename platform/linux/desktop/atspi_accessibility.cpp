#include "platform/linux/desktop/atspi_accessibility.h"

#include <gio/gio.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <utility>

#include "main/engine/unicode.h"
#include "platform/linux/desktop/atspi_elements.h"
#include "platform/linux/desktop/text_offsets.h"

namespace koravel {
namespace {

using atspi::Accessible;
using namespace atspi;

// Calls into a stalled application give up after this long (libatspi's
// default is 0.8 s, and up to 15 s for an application seen recently), so that
// a correction against a frozen application gives up within 0.3 s.
constexpr int kCallTimeoutMs = 100;
// A call that some toolkit never answers (GTK 4.8's AddSelection) waits this
// long; its effect is read back.
constexpr int kUnansweredCallMs = 20;
// A call that took this long ran into the time-out: the application answers
// nothing for this long afterwards. One that was answered sooner, however
// late (a busy application on a loaded machine), was answered.
constexpr double kStalledCall = 0.9 * kCallTimeoutMs / 1000.0;
constexpr double kStallSeconds = 1.0;
// An application that answered this shortly before a reading ran into the
// time-out is busy (typed into, drawing) rather than frozen: the reading is
// asked once more at once before the application counts as stalled.
constexpr double kBusySeconds = 0.5;
// The value and the selection of a field are asked for one right after the
// other; one reading answers both when the second comes this soon.
constexpr double kPairSeconds = 0.002;
// How long the application found for a process is taken as still that
// process's without asking the bus again (a process id is reused only after
// its process ended).
constexpr double kApplicationCheckSeconds = 0.5;
// How long an answer of the accessibility bus's switch is reused; its changes
// are announced and taken at once, so this only guards against a missed one.
constexpr double kTrustCacheSeconds = 30.0;
// How long an element's role is taken as known without asking again: a
// correction asks for it at each of its readings, and a role changes (a
// password field shown as plain text, or hidden again) only by the user's
// hand, and never while the keyboard is held.
constexpr double kRoleSeconds = 0.2;
// Bounds of the tree walk that finds a focused element without the Collection
// interface (Qt).
constexpr size_t kWalkLimit = 2000;
// And of its time: a correction does not wait longer for its field.
constexpr double kSearchSeconds = 0.25;
// Bounds of the walk inside a focused container for its text element.
constexpr size_t kInnerWalkLimit = 300;
constexpr int kInnerWalkDepth = 8;
constexpr int kAncestorLevels = 3;
// The events the service listens to: focus changes, and caret moves, whose
// source is the text being typed into (seen even when the focus event came
// before the service started).
constexpr const char* kFocusEvent = "object:state-changed:focused";
constexpr const char* kCaretEvent = "object:text-caret-moved";
// Some applications (Firefox) give the focus back after a hot key's grab in
// steps, to a container first and a moment later to the text: the focus
// counts as settled only once its announcements paused this long.
constexpr double kFocusQuietSeconds = 0.05;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

AtspiAccessibility::AtspiAccessibility(std::function<bool(int32_t, const std::string&)> raiseWindow)
    : raiseWindow_(std::move(raiseWindow)) {
    int status = atspi_init();
    initialized_ = status == 0 || status == 1;  // 1: already initialized
    if (!initialized_) return;
    atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
    listener_ = atspi_event_listener_new(&AtspiAccessibility::onEvent, this, nullptr);
    atspi::Error error;
    for (const char* event : {kFocusEvent, kCaretEvent})
        if (listener_) atspi_event_listener_register(listener_, event, error.out());
    GError* raw = nullptr;
    sessionBus_ = atspi::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    g_clear_error(&raw);
    if (sessionBus_)
        statusSubscription_ = g_dbus_connection_signal_subscribe(
            sessionBus_.get(), "org.a11y.Bus", "org.freedesktop.DBus.Properties",
            "PropertiesChanged", "/org/a11y/bus", "org.a11y.Status", G_DBUS_SIGNAL_FLAGS_NONE,
            &AtspiAccessibility::onStatusChanged, this, nullptr);
}

void AtspiAccessibility::onStatusChanged(GDBusConnection*, const char*, const char*, const char*,
                                         const char*, GVariant* parameters, void* self) {
    auto* accessibility = static_cast<AtspiAccessibility*>(self);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    GVariant* changed = g_variant_get_child_value(parameters, 1);
    gboolean enabled = FALSE;
    if (g_variant_lookup(changed, "IsEnabled", "b", &enabled)) {
        accessibility->trusted_ = enabled;
        accessibility->trustCheckedAt_ = now();
    } else {
        accessibility->trustCheckedAt_ = -1;  // invalidated: ask again
    }
    g_variant_unref(changed);
}

AtspiAccessibility::~AtspiAccessibility() {
    if (statusSubscription_)
        g_dbus_connection_signal_unsubscribe(sessionBus_.get(), statusSubscription_);
    if (listener_) {
        atspi::Error error;
        for (const char* event : {kFocusEvent, kCaretEvent})
            atspi_event_listener_deregister(listener_, event, error.out());
        g_object_unref(listener_);
    }
}

void AtspiAccessibility::onEvent(AtspiEvent* event, void* self) {
    auto* accessibility = static_cast<AtspiAccessibility*>(self);
    if (event->type && std::strcmp(event->type, kCaretEvent) == 0) {
        accessibility->onCaret(event);
    } else {
        accessibility->onFocus(event);
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtspiAccessibility::onCaret(AtspiEvent* event) {
    // Kept without a call (one comes with every key typed): whether it has
    // the focus is asked only when the focus is not known otherwise.
    std::string bus = busName(event->source);
    if (!bus.empty()) caretMoved_[bus] = atspi::retain(event->source);
}

void AtspiAccessibility::onFocus(AtspiEvent* event) {
    if (!event->source) return;
    std::string bus = busName(event->source);
    if (bus.empty()) return;
    focusAnnouncedAt_[bus] = now();
    atspi::Error error;
    auto pid = int32_t(atspi_accessible_get_process_id(event->source, error.out()));
    if (event->detail1) {
        unfocused_.erase(bus);
        AtspiRole role = roleOf(event->source);
        focused_[bus] = Tracked{atspi::retain(event->source), role, nullptr};
        if (!error) focusedRoles_[pid] = role;
        return;
    }
    unfocused_.insert(bus);
    if (auto it = focused_.find(bus);
        it != focused_.end() && sameObject(it->second.accessible.get(), event->source)) {
        focused_.erase(it);
        if (!error) focusedRoles_.erase(pid);
    }
}

bool AtspiAccessibility::isTrusted() {
    if (!initialized_) return false;
    double time = now();
    if (trustCheckedAt_ >= 0 && time - trustCheckedAt_ < kTrustCacheSeconds) return trusted_;
    trustCheckedAt_ = time;
    trusted_ = false;
    if (!sessionBus_) return false;
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        sessionBus_.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
        "Get", g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
    g_clear_error(&raw);
    if (!reply) return false;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        trusted_ = g_variant_get_boolean(value);
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
    return trusted_;
}

Subscription AtspiAccessibility::observeTrust(std::function<void()> changed) {
    GError* raw = nullptr;
    std::shared_ptr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw),
                                         [](GDBusConnection* c) {
                                             if (c) g_object_unref(c);
                                         });
    g_clear_error(&raw);
    if (!bus) return {};
    // The bus launcher announces every change of its switch; the handler runs
    // in the main thread's GLib context, which the Qt event loop dispatches.
    struct Watch {
        std::weak_ptr<int> alive;
        AtspiAccessibility* self;
        std::function<void()> changed;
    };
    const guint id = g_dbus_connection_signal_subscribe(
        bus.get(), "org.a11y.Bus", "org.freedesktop.DBus.Properties", "PropertiesChanged",
        "/org/a11y/bus", "org.a11y.Status", G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           gpointer data) {
            auto* watch = static_cast<Watch*>(data);
            if (!watch->alive.lock()) return;
            watch->self->trustCheckedAt_ = -1;  // the cached answer is stale
            watch->changed();
        },
        new Watch{alive_, this, std::move(changed)},
        [](gpointer data) { delete static_cast<Watch*>(data); });
    if (id == 0) return {};
    return Subscription([bus, id] { g_dbus_connection_signal_unsubscribe(bus.get(), id); });
}

void AtspiAccessibility::promptForTrust() {
    // Turns the accessibility bus on for every application; never the screen
    // reader switch (on GNOME that starts Orca).
    if (!sessionBus_) return;
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        sessionBus_.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
        "Set", g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)),
        nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
    g_clear_error(&raw);
    if (reply) g_variant_unref(reply);
    trustCheckedAt_ = -1;
}

ElementRef AtspiAccessibility::applicationElement(int32_t pid) {
    if (!initialized_) return nullptr;
    return std::make_shared<Element>(pid);
}

Accessible AtspiAccessibility::applicationAccessible(int32_t pid) {
    if (auto it = applications_.find(pid); it != applications_.end()) {
        // Asking the bus costs a round trip, and a correction asks several times.
        if (now() - it->second.checkedAt < kApplicationCheckSeconds) return it->second.accessible;
        atspi::Error error;
        if (int32_t(atspi_accessible_get_process_id(it->second.accessible.get(), error.out())) ==
                pid &&
            !error) {
            it->second.checkedAt = now();
            return it->second.accessible;
        }
        applications_.erase(it);
    }
    auto desktop = atspi::adopt(atspi_get_desktop(0));
    if (!desktop) return nullptr;
    for (auto& app : children(desktop.get())) {
        atspi::Error error;
        if (int32_t(atspi_accessible_get_process_id(app.get(), error.out())) == pid && !error) {
            applications_[pid] = {app, now()};
            return app;
        }
    }
    return nullptr;
}

Accessible AtspiAccessibility::searchFocused(const Accessible& application, double deadline) {
    // A call that ran into the time-out ends the search: every further one
    // would wait as long.
    double called = now();
    auto stalledCall = [&called] { return now() - std::exchange(called, now()) >= kStalledCall; };
    // Look in the active window first, then in all of them.
    auto windows = children(application.get());
    if (stalledCall()) return nullptr;
    std::stable_partition(windows.begin(), windows.end(), [](const Accessible& w) {
        return hasState(w.get(), ATSPI_STATE_ACTIVE);
    });
    if (stalledCall()) return nullptr;
    for (auto& window : windows) {
        if (now() > deadline) return nullptr;
        if (auto collection = atspi::adopt(atspi_accessible_get_collection_iface(window.get()))) {
            auto states = atspi::adopt(atspi_state_set_new(nullptr));
            atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
            auto rule = atspi::adopt(atspi_match_rule_new(
                states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
                nullptr, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
            atspi::Error error;
            GArray* matches = atspi_collection_get_matches(collection.get(), rule.get(),
                                                           ATSPI_Collection_SORT_ORDER_CANONICAL, 1,
                                                           TRUE, error.out());
            Accessible found;
            if (matches) {
                for (guint i = 0; i < matches->len; ++i) {
                    auto match = atspi::adopt(g_array_index(matches, AtspiAccessible*, i));
                    if (!found) found = match;
                }
                g_array_free(matches, TRUE);
            }
            if (found) return found;
            if (!error) continue;  // the interface answered: nothing focused there
            if (stalledCall()) return nullptr;
        }
        // No Collection interface (Qt, GTK 4): walk the tree, the shown part
        // first. Some toolkits (GTK 4) leave containers that are on screen
        // without the showing state, so the rest is walked after it.
        // Qt marks several objects focused at once (the tab, the text, its
        // viewport): a focused text element wins over the first focused other.
        std::deque<Accessible> shown{window};
        std::deque<Accessible> unshown;
        Accessible firstFocused;
        size_t visited = 0;
        while ((!shown.empty() || (!firstFocused && !unshown.empty())) && visited++ < kWalkLimit &&
               now() <= deadline) {
            std::deque<Accessible>& from = shown.empty() ? unshown : shown;
            Accessible node = from.front();
            from.pop_front();
            auto states = atspi::adopt(atspi_accessible_get_state_set(node.get()));
            if (stalledCall()) return nullptr;
            if (!states) continue;
            if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) {
                if (atspi::adopt(atspi_accessible_get_text_iface(node.get()))) return node;
                if (!firstFocused) firstFocused = node;
            }
            const bool showing =
                node == window || atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
            for (auto& child : children(node.get()))
                (showing && &from == &shown ? shown : unshown).push_back(child);
        }
        if (firstFocused) return firstFocused;
    }
    return nullptr;
}

// Some toolkits (Qt 5) mark a container (a tab, a filler, the viewport of a
// text view) as focused rather than the text element: the editable text
// element around it, else the one with the focus inside, else the shown
// editable one inside that holds a caret.
Accessible AtspiAccessibility::focusedText(const Accessible& container) {
    if (auto text = atspi::adopt(atspi_accessible_get_text_iface(container.get())))
        return container;
    Accessible ancestor = container;
    for (int level = 0; level < kAncestorLevels; ++level) {
        atspi::Error error;
        ancestor = atspi::adopt(atspi_accessible_get_parent(ancestor.get(), error.out()));
        if (!ancestor || error || isWindowRole(roleOf(ancestor.get()))) break;
        if (atspi::adopt(atspi_accessible_get_text_iface(ancestor.get())) &&
            hasState(ancestor.get(), ATSPI_STATE_EDITABLE))
            return ancestor;
    }
    std::deque<std::pair<Accessible, int>> queue;
    for (auto& child : children(container.get()))
        queue.emplace_back(child, 1);
    Accessible candidate;
    size_t visited = 0;
    while (!queue.empty() && visited++ < kInnerWalkLimit) {
        auto [node, depth] = queue.front();
        queue.pop_front();
        auto states = atspi::adopt(atspi_accessible_get_state_set(node.get()));
        if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING)) continue;
        if (auto text = atspi::adopt(atspi_accessible_get_text_iface(node.get()))) {
            if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) return node;
            atspi::Error error;
            if (!candidate && atspi_state_set_contains(states.get(), ATSPI_STATE_EDITABLE) &&
                atspi_text_get_caret_offset(text.get(), error.out()) >= 0 && !error)
                candidate = node;
        }
        if (depth < kInnerWalkDepth)
            for (auto& child : children(node.get()))
                queue.emplace_back(child, depth + 1);
    }
    return candidate ? candidate : container;
}

Accessible AtspiAccessibility::focusedElement(int32_t pid) {
    auto application = applicationAccessible(pid);
    if (!application) return nullptr;
    std::string bus = busName(application.get());
    double started = now();
    if (auto it = focused_.find(bus); it != focused_.end()) {
        Tracked tracked = it->second;  // the map may change during calls
        if (hasState(tracked.accessible.get(), ATSPI_STATE_FOCUSED)) {
            // The focused element itself is showing; one inside a container
            // may have been hidden since.
            if (tracked.text && (sameObject(tracked.text.get(), tracked.accessible.get()) ||
                                 hasState(tracked.text.get(), ATSPI_STATE_SHOWING)))
                return tracked.text;
            Accessible text = focusedText(tracked.accessible);
            if (auto again = focused_.find(bus);
                again != focused_.end() && again->second.accessible == tracked.accessible) {
                again->second.text = text;
                rememberRole(pid, text);
            }
            return text;
        }
        // No answer: the search would wait as long for every call it makes.
        if (now() - started >= kStalledCall) return nullptr;
    }
    // The text whose caret moved last, when it has the focus, spares the
    // search (a slow one where the toolkit has no Collection interface).
    Accessible found;
    if (auto it = caretMoved_.find(bus); it != caretMoved_.end()) {
        Accessible moved = it->second;
        if (hasState(moved.get(), ATSPI_STATE_FOCUSED)) found = moved;
        if (!found && now() - started >= kStalledCall) return nullptr;
    }
    if (!found) found = searchFocused(application, started + kSearchSeconds);
    if (!found) return nullptr;
    Accessible text = focusedText(found);
    focused_[bus] = Tracked{found, roleOf(found.get()), text};
    rememberRole(pid, text);
    return text;
}

void AtspiAccessibility::rememberRole(int32_t pid, const Accessible& text) {
    focusedRoles_[pid] = roleOf(text.get());
}

AtspiRole AtspiAccessibility::knownRole(AtspiAccessible* accessible) {
    double time = now();
    if (role_ && time - role_->at < kRoleSeconds && sameObject(role_->accessible.get(), accessible))
        return role_->role;
    AtspiRole role = roleOf(accessible);
    if (role == ATSPI_ROLE_INVALID) {
        role_.reset();
    } else {
        role_ = KnownRole{atspi::retain(accessible), role, time};
    }
    return role;
}

const std::pair<std::string, std::string>& AtspiAccessibility::toolkit(
    AtspiAccessible* accessible) {
    // The toolkit of an application does not change while it runs.
    std::string bus = busName(accessible);
    if (auto it = toolkits_.find(bus); it != toolkits_.end()) return it->second;
    return toolkits_[bus] = toolkitOf(accessible);
}

bool AtspiAccessibility::isQt(AtspiAccessible* accessible) {
    return toolkit(accessible).first.starts_with("qt");
}

bool AtspiAccessibility::isGtk4(AtspiAccessible* accessible) {
    const auto& [name, version] = toolkit(accessible);
    return name == "gtk" && version.starts_with("4.");
}

// Qt's InsertText takes the length in UTF-16 units but is handed bytes, which
// corrupts non-ASCII text: Qt fields are never written, they are typed into.
// Other toolkits are written, and typed into where a write does not take.
bool AtspiAccessibility::takesWrites(AtspiAccessible* accessible) {
    return !isQt(accessible);
}

bool AtspiAccessibility::placeCaret(AtspiText* text, int offset) {
    // Some toolkits (LibreOffice) extend an existing selection when the caret
    // moves: it is removed first, and the result read back.
    atspi::Error error;
    int selections = atspi_text_get_n_selections(text, error.out());
    for (int i = selections - 1; i >= 0 && !error; --i)
        atspi_text_remove_selection(text, i, error.out());
    if (!atspi_text_set_caret_offset(text, offset, error.out()) || error) return false;
    auto placed = toolkitSelection(text);
    if (placed && placed->first == offset && placed->second == offset) return true;
    // Still a selection: collapse it where the caret is to be.
    if (atspi_text_get_n_selections(text, error.out()) > 0 && !error)
        atspi_text_set_selection(text, 0, offset, offset, error.out());
    placed = toolkitSelection(text);
    return placed && placed->first == offset && placed->second == offset;
}

bool AtspiAccessibility::focusSettled(int32_t pid) {
    auto application = applicationAccessible(pid);
    if (!application) return true;
    std::string bus = busName(application.get());
    if (stalled(bus)) return true;
    auto announced = focusAnnouncedAt_.find(bus);
    return !unfocused_.contains(bus) && (announced == focusAnnouncedAt_.end() ||
                                         now() - announced->second >= kFocusQuietSeconds);
}

std::string AtspiAccessibility::busOf(const Element& target) {
    if (!target.application) return busName(target.accessible.get());
    auto application = applicationAccessible(target.pid);
    return application ? busName(application.get()) : std::string();
}

bool AtspiAccessibility::stalled(const std::string& bus) {
    auto it = stalledUntil_.find(bus);
    if (it == stalledUntil_.end()) return false;
    if (now() < it->second) return true;
    stalledUntil_.erase(it);
    return false;
}

void AtspiAccessibility::noteCall(const std::string& bus, double started, bool answered) {
    const double time = now();
    if (answered) {
        answeredAt_[bus] = time;
    } else if (time - started >= kStalledCall) {
        stalledUntil_[bus] = time + kStallSeconds;
    }
}

bool AtspiAccessibility::busy(const std::string& bus, double started) {
    auto it = answeredAt_.find(bus);
    return now() - started >= kStalledCall && it != answeredAt_.end() &&
           started - it->second < kBusySeconds;
}

bool AtspiAccessibility::focusedPasswordField(int32_t pid) {
    // Asked on every key: answered from the focus events, without a call.
    auto it = focusedRoles_.find(pid);
    return it != focusedRoles_.end() && it->second == ATSPI_ROLE_PASSWORD_TEXT;
}

std::optional<AccessibilityValue> AtspiAccessibility::copyAttribute(const ElementRef& ref,
                                                                    std::string_view name) {
    const Element* target = element(ref);
    if (!target || !initialized_) return std::nullopt;
    std::string bus = busOf(*target);
    // An application's role asks only the bus whether it is there: a stalled
    // application still answers it.
    if (target->application && name == ax::kRole)
        return bus.empty()
                   ? std::nullopt
                   : std::optional(AccessibilityValue(std::u16string(ax::kApplicationRole)));
    if (stalled(bus)) return std::nullopt;
    double started = now();
    auto value = read(*target, name);
    if (!value && busy(bus, started)) {
        started = now();
        value = read(*target, name);
    }
    noteCall(bus, started, value.has_value());
    return value;
}

bool AtspiAccessibility::setAttribute(const ElementRef& ref, std::string_view name,
                                      const AccessibilityValue& value) {
    const Element* target = element(ref);
    if (!target || target->application || !initialized_) return false;
    std::string bus = busOf(*target);
    if (stalled(bus)) return false;
    double started = now();
    bool written = write(*target, name, value);
    reading_.reset();  // the write changed what it read
    noteCall(bus, started, written);
    return written;
}

bool AtspiAccessibility::isAttributeSettable(const ElementRef& ref, std::string_view name) {
    const Element* target = element(ref);
    if (!target || target->application || !initialized_) return false;
    std::string bus = busOf(*target);
    if (stalled(bus)) return false;
    double started = now();
    bool answer = settable(*target, name);
    noteCall(bus, started, answer);
    return answer;
}

std::optional<AccessibilityValue> AtspiAccessibility::read(const Element& target,
                                                           std::string_view name) {
    if (target.application) {
        if (name == ax::kFocusedUIElement) {
            if (auto focused = focusedElement(target.pid)) return AccessibilityValue(wrap(focused));
            return std::nullopt;
        }
        auto application = applicationAccessible(target.pid);
        if (!application) return std::nullopt;
        if (name == ax::kRole) return AccessibilityValue(std::u16string(ax::kApplicationRole));
        if (name == ax::kWindows || name == ax::kFocusedWindow) {
            ElementList windows;
            ElementRef active;
            for (auto& child : children(application.get())) {
                // An application's children are its top-level windows, whatever
                // their role (a plain QWidget window is a filler).
                if (!active && hasState(child.get(), ATSPI_STATE_ACTIVE)) active = wrap(child);
                windows.push_back(wrap(child));
            }
            if (name == ax::kWindows) return AccessibilityValue(windows);
            if (!active && !windows.empty()) active = windows.front();
            if (active) return AccessibilityValue(active);
            return std::nullopt;
        }
        if (name == ax::kTitle) {
            atspi::Error error;
            std::string title =
                atspi::take(atspi_accessible_get_name(application.get(), error.out()));
            if (error) return std::nullopt;
            return AccessibilityValue(fromUtf8(title));
        }
        return std::nullopt;
    }

    AtspiAccessible* accessible = target.accessible.get();
    AtspiRole role = knownRole(accessible);
    if (name == ax::kRole) return AccessibilityValue(axRole(role));
    if (name == ax::kSubrole) {
        if (role == ATSPI_ROLE_PASSWORD_TEXT)
            return AccessibilityValue(std::u16string(ax::kSecureTextFieldSubrole));
        return std::nullopt;
    }
    if (name == ax::kTitle) {
        atspi::Error error;
        std::string title = atspi::take(atspi_accessible_get_name(accessible, error.out()));
        if (error) return std::nullopt;
        return AccessibilityValue(fromUtf8(title));
    }
    if (name == ax::kDocument) {
        if (auto address = documentAddress(accessible)) return AccessibilityValue(*address);
        return std::nullopt;
    }
    // A password field's text is never read.
    if (role == ATSPI_ROLE_PASSWORD_TEXT) return std::nullopt;
    if (name == ax::kValue || name == ax::kSelectedTextRange) {
        const bool value = name == ax::kValue;
        if (auto paired = pairedReading(accessible, value)) return paired;
        auto state = readText(accessible);
        if (!state) return std::nullopt;
        auto selection = toolkitSelection(state->text.get());
        if (!selection) {
            if (value) return AccessibilityValue(state->value);
            return std::nullopt;
        }
        int64_t start = toUtf16Offset(state->value, selection->first, state->unit);
        int64_t end = toUtf16Offset(state->value, selection->second, state->unit);
        reading_ = Reading{atspi::retain(accessible),     *state, *selection,
                           TextRange{start, end - start}, now(),  value};
        if (value) return AccessibilityValue(state->value);
        return AccessibilityValue(TextRange{start, end - start});
    }
    if (name == ax::kSelectedText) {
        auto state = readText(accessible);
        if (!state) return std::nullopt;
        auto selection = toolkitSelection(state->text.get());
        if (!selection) return std::nullopt;
        int64_t start = toUtf16Offset(state->value, selection->first, state->unit);
        int64_t end = toUtf16Offset(state->value, selection->second, state->unit);
        if (name == ax::kSelectedTextRange)
            return AccessibilityValue(TextRange{start, end - start});
        return AccessibilityValue(state->value.substr(size_t(start), size_t(end - start)));
    }
    return std::nullopt;
}

std::optional<AccessibilityValue> AtspiAccessibility::pairedReading(AtspiAccessible* accessible,
                                                                    bool value) {
    if (!reading_ || reading_->paired || reading_->valueGiven == value ||
        now() - reading_->at > kPairSeconds ||
        !sameObject(reading_->accessible.get(), accessible)) {
        reading_.reset();
        return std::nullopt;
    }
    reading_->paired = true;
    if (value) return AccessibilityValue(reading_->state.value);
    return AccessibilityValue(reading_->selection);
}

const AtspiAccessibility::Reading* AtspiAccessibility::recentReading(AtspiAccessible* accessible) {
    if (!reading_ || !reading_->paired || now() - reading_->at > kPairSeconds ||
        !sameObject(reading_->accessible.get(), accessible))
        return nullptr;
    return &*reading_;
}

bool AtspiAccessibility::write(const Element& target, std::string_view name,
                               const AccessibilityValue& value) {
    AtspiAccessible* accessible = target.accessible.get();
    if (knownRole(accessible) == ATSPI_ROLE_PASSWORD_TEXT) return false;

    if (name == ax::kSelectedTextRange) {
        const auto* range = std::get_if<TextRange>(&value);
        if (!range || range->location < 0 || range->length < 0) return false;
        const Reading* recent = recentReading(accessible);
        std::optional<TextState> state = recent ? recent->state : readText(accessible);
        if (!state || range->end() > int64_t(state->value.size())) return false;
        int start = int(fromUtf16Offset(state->value, range->location, state->unit));
        int end = int(fromUtf16Offset(state->value, range->end(), state->unit));
        atspi::Error error;
        AtspiText* text = state->text.get();
        if (start == end) return placeCaret(text, start);
        // Qt (KWrite) keeps the cursor where it was beside a selection written
        // over AT-SPI, and types there: it goes to the selection's end first.
        if (isQt(accessible)) {
            int caret = atspi_text_get_caret_offset(text, error.out());
            if (error) return false;
            if (caret != start && caret != end && !placeCaret(text, end)) return false;
        }
        // GTK refuses to change a selection that does not exist yet.
        int selections = atspi_text_get_n_selections(text, error.out());
        if (error) return false;
        if (!isGtk4(accessible)) {
            bool done = selections > 0 ? atspi_text_set_selection(text, 0, start, end, error.out())
                                       : atspi_text_add_selection(text, start, end, error.out());
            return done && !error;
        }
        // GTK 4.8 collapses a selection changed with SetSelection, and makes
        // the selection but never answers AddSelection: the old selection is
        // removed, the answer awaited only briefly, and the selection read back
        // decides (the application takes the reading after the call, in order).
        if (selections > 0) atspi_text_remove_selection(text, 0, error.out());
        atspi_set_timeout(kUnansweredCallMs, kUnansweredCallMs);
        bool added = atspi_text_add_selection(text, start, end, error.out()) && !error;
        atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
        auto now = toolkitSelection(text);
        return added || (now && now->first == start && now->second == end);
    }
    if (name == ax::kSelectedText || name == ax::kValue) {
        const auto* replacement = std::get_if<std::u16string>(&value);
        if (!replacement || !settable(target, name)) return false;
        // Refused where the toolkit is known to mangle such writes: the
        // replacement then types the text.
        if (!takesWrites(accessible)) return false;
        auto editable = atspi::adopt(atspi_accessible_get_editable_text_iface(accessible));
        const Reading* recent = recentReading(accessible);
        std::optional<TextState> state = recent ? recent->state : readText(accessible);
        if (!editable || !state) return false;
        if (name == ax::kValue) {
            std::string utf8 = unicode::toUtf8(*replacement);
            atspi::Error error;
            return atspi_editable_text_set_text_contents(editable.get(), utf8.c_str(),
                                                         error.out()) &&
                   !error;
        }
        auto selection = recent ? recent->toolkitRange : toolkitSelection(state->text.get());
        if (!selection) return false;
        return writeOffsets(editable.get(), *state, selection->first, selection->second,
                            *replacement);
    }
    return false;
}

bool AtspiAccessibility::writeOffsets(AtspiEditableText* editable, const TextState& state,
                                      int start, int end, std::u16string_view replacement) {
    std::string utf8 = unicode::toUtf8(replacement);
    atspi::Error error;
    if (end > start &&
        (!atspi_editable_text_delete_text(editable, start, end, error.out()) || error))
        return false;
    if (!utf8.empty() && (!atspi_editable_text_insert_text(editable, start, utf8.c_str(),
                                                           int(utf8.size()), error.out()) ||
                          error))
        return false;
    // The caret goes after the inserted text.
    int caret = start + int(lengthIn(replacement, state.unit));
    atspi_text_set_caret_offset(state.text.get(), caret, error.out());
    return true;
}

std::optional<bool> AtspiAccessibility::replaceText(const ElementRef& ref,
                                                    std::u16string_view current, TextRange range,
                                                    std::u16string_view text) {
    const Element* target = element(ref);
    if (!target || target->application || !initialized_) return false;
    std::string bus = busOf(*target);
    if (stalled(bus)) return false;
    double started = now();
    std::optional<bool> written = writeRange(target->accessible.get(), current, range, text);
    reading_.reset();  // the write changed what it read
    noteCall(bus, started, written.value_or(true));
    return written;
}

std::optional<bool> AtspiAccessibility::writeRange(AtspiAccessible* accessible,
                                                   std::u16string_view current, TextRange range,
                                                   std::u16string_view text) {
    if (knownRole(accessible) == ATSPI_ROLE_PASSWORD_TEXT) return false;
    // Only GTK: elsewhere the caller selects first. Gecko, for one, takes an
    // edit made without a selection change into the typing before it, so that
    // its own undo then takes the typed text too.
    if (!toolkit(accessible).first.starts_with("gtk")) return std::nullopt;
    auto editable = atspi::adopt(atspi_accessible_get_editable_text_iface(accessible));
    if (!editable || !hasState(accessible, ATSPI_STATE_EDITABLE)) return false;
    // The offsets count in the text the caller checked a moment ago, or in
    // the text read now, which must be the same.
    const Reading* recent = recentReading(accessible);
    std::optional<TextState> state = recent ? recent->state : readText(accessible);
    if (!state || state->value != current || range.location < 0 || range.length < 0 ||
        range.end() > int64_t(state->value.size()))
        return false;
    int start = int(fromUtf16Offset(state->value, range.location, state->unit));
    int end = int(fromUtf16Offset(state->value, range.end(), state->unit));
    return writeOffsets(editable.get(), *state, start, end, text);
}

bool AtspiAccessibility::settable(const Element& target, std::string_view name) {
    AtspiAccessible* accessible = target.accessible.get();
    if (knownRole(accessible) == ATSPI_ROLE_PASSWORD_TEXT) return false;
    if (name == ax::kSelectedTextRange)
        return bool(atspi::adopt(atspi_accessible_get_text_iface(accessible)));
    if (name == ax::kSelectedText || name == ax::kValue) {
        auto editable = atspi::adopt(atspi_accessible_get_editable_text_iface(accessible));
        return editable && hasState(accessible, ATSPI_STATE_EDITABLE);
    }
    return false;
}

bool AtspiAccessibility::performAction(const ElementRef& ref, std::string_view name) {
    const Element* target = element(ref);
    if (!target || target->application || name != ax::kRaiseAction || !raiseWindow_) return false;
    AtspiAccessible* accessible = target->accessible.get();
    atspi::Error error;
    auto pid = int32_t(atspi_accessible_get_process_id(accessible, error.out()));
    if (error) return false;
    std::string title = atspi::take(atspi_accessible_get_name(accessible, error.out()));
    if (error) return false;
    return raiseWindow_(pid, title);
}

}  // namespace koravel
