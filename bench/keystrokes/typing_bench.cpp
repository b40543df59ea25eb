// Latency of the typing method (a tool that bench/keystrokes/run --typing runs, not a
// timed test): types a 6-letter Cyrillic word through X11KeyboardEvents, the
// method Koravel types corrections with, into the focused text field of an
// application, and measures until the field holds the whole word: from the
// first key event (the moment the XRecord tap receives it from the server) and
// from the call that types it.
//   koravel_bench_keystrokes --app NAME [--trials N] [--group G] [--word WORD]
//                            [--apart SECONDS] [--measure events|poll|both]
// NAME: part of the application's accessible name; G: the layout group locked
// while typing (0, the English one, is the case of a correction: the layout
// is switched after the word is typed); WORD: another text than "привет";
// SECONDS: the pause before each trial (default 0.15; past 1 s, spare
// keycodes that a word borrowed have been given back before the next).
// The moment the word shows: by default when the application's text-changed
// signal for the insertion that completes it reaches us, confirmed by one read
// of the field (the application's own moment, without the load of reading
// the field over and over); "poll" reads it over and over instead; "both"
// alternates the two from trial to trial. Prints one JSON object with each
// trial's timeline; exits 1 when nothing could be measured.

// Qt before X11: Xlib's macros (Bool, Status) break Qt's headers.
// clang-format off
#include <QCoreApplication>
#include <QString>
// clang-format on

#include <X11/XKBlib.h>
#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/keyboard_vocabulary.h"
#include "platform/linux/desktop/atspi_handles.h"
#include "platform/linux/desktop/key_translation.h"
#include "platform/linux/desktop/x11_keyboard_events.h"

namespace koravel {
namespace {

constexpr int64_t kMarker = 0x4B52564C;       // the word's keys
constexpr int64_t kClearMarker = 0x4B52564D;  // the keys that empty the field
constexpr double kTimeLimit = 2.0;            // seconds a trial waits for the word

double now() {
    return double(x11::monotonicNanoseconds()) / 1e9;
}

bool hasState(AtspiAccessible* node, AtspiStateType state) {
    auto states = atspi::adopt(atspi_accessible_get_state_set(node));
    return states && atspi_state_set_contains(states.get(), state);
}

// The focused editable text of the application whose name contains `name`.
atspi::Accessible focusedField(const std::string& name) {
    auto desktop = atspi::adopt(atspi_get_desktop(0));
    if (!desktop) return nullptr;
    for (int i = 0; i < atspi_accessible_get_child_count(desktop.get(), nullptr); ++i) {
        auto application =
            atspi::adopt(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (!application) continue;
        std::string title = atspi::take(atspi_accessible_get_name(application.get(), nullptr));
        std::ranges::transform(title, title.begin(),
                               [](unsigned char c) { return std::tolower(c); });
        if (title.find(name) == std::string::npos) continue;
        std::vector<atspi::Accessible> stack{application};
        while (!stack.empty()) {
            atspi::Accessible node = stack.back();
            stack.pop_back();
            if (hasState(node.get(), ATSPI_STATE_FOCUSED) &&
                hasState(node.get(), ATSPI_STATE_EDITABLE))
                return node;
            int children = atspi_accessible_get_child_count(node.get(), nullptr);
            for (int j = 0; j < children && j < 2000; ++j)
                if (auto child =
                        atspi::adopt(atspi_accessible_get_child_at_index(node.get(), j, nullptr)))
                    stack.push_back(child);
        }
    }
    return nullptr;
}

std::optional<std::string> textOf(AtspiAccessible* field) {
    auto text = atspi::adopt(atspi_accessible_get_text_iface(field));
    if (!text) return std::nullopt;
    atspi::Error error;
    char* raw = atspi_text_get_text(text.get(), 0, -1, error.out());
    if (error) return std::nullopt;
    return atspi::take(raw);
}

// Polls the field until it reads `expected`; the time the read that showed it
// returned, or absent.
std::optional<double> pollFor(AtspiAccessible* field, const std::string& expected,
                              double limit = kTimeLimit) {
    const double deadline = now() + limit;
    while (now() < deadline) {
        auto text = textOf(field);
        if (text == expected) return now();
    }
    return std::nullopt;
}

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// The field's insertions as the accessibility bus delivers them: a filter on
// a GDBus connection of our own, which runs on GDBus's worker thread as each
// message arrives. libatspi's own listener handed mousepad's insertions over
// in one burst after its last key, about 5 ms after a read already showed the
// word. That listener stays registered: applications emit the signal only
// while someone listens for it.
class InsertSignals {
  public:
    struct Insertion {
        double arrived;
        long end;  // the offset after the inserted text
    };

    explicit InsertSignals(AtspiAccessible* field)
        : path_(ATSPI_OBJECT(field)->path),
          sender_(ATSPI_OBJECT(field)->app ? ATSPI_OBJECT(field)->app->bus_name : ""),
          listener_(atspi::adopt(atspi_event_listener_new(
              [](AtspiEvent* event, void*) { g_boxed_free(ATSPI_TYPE_EVENT, event); }, nullptr,
              nullptr))) {
        atspi::Error error;
        registered_ = listener_ && atspi_event_listener_register(
                                       listener_.get(), "object:text-changed", error.out());
        bus_ = accessibilityBus();
        if (!registered_ || !bus_) return;
        filter_ = g_dbus_connection_add_filter(bus_.get(), &InsertSignals::filter, this, nullptr);
        matching_ = Variant(g_dbus_connection_call_sync(
                        bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus", "AddMatch",
                        g_variant_new("(s)",
                                      "type='signal',interface='org.a11y.atspi.Event.Object',"
                                      "member='TextChanged',arg0='insert'"),
                        nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr)) != nullptr;
    }
    ~InsertSignals() {
        if (filter_) g_dbus_connection_remove_filter(bus_.get(), filter_);
        if (registered_)
            atspi_event_listener_deregister(listener_.get(), "object:text-changed", nullptr);
    }
    InsertSignals(const InsertSignals&) = delete;
    InsertSignals& operator=(const InsertSignals&) = delete;

    bool ready() const { return registered_ && matching_ && !sender_.empty(); }
    GDBusConnection* bus() const { return bus_.get(); }
    // The insertions since the last call.
    std::vector<Insertion> take() {
        std::lock_guard lock(mutex_);
        seen_ = 0;
        return std::exchange(insertions_, {});
    }

    // Waits for the insertion that ends at `length` (in characters) and after
    // which the field reads `expected`; the time it arrived, or absent.
    std::optional<double> waitFor(AtspiAccessible* field, const std::string& expected, long length,
                                  double limit = kTimeLimit) {
        const double deadline = now() + limit;
        while (now() < deadline) {
            std::optional<double> completed;
            {
                std::lock_guard lock(mutex_);
                for (; seen_ < insertions_.size(); ++seen_)
                    if (insertions_[seen_].end == length) completed = insertions_[seen_].arrived;
            }
            if (completed && textOf(field) == expected) return completed;
            if (!completed) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return std::nullopt;
    }

  private:
    static std::shared_ptr<GDBusConnection> accessibilityBus() {
        auto session = atspi::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!session) return nullptr;
        Variant reply(g_dbus_connection_call_sync(
            session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
            G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
        if (!reply) return nullptr;
        const char* address = nullptr;
        g_variant_get(reply.get(), "(&s)", &address);
        return atspi::adopt(g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
    }

    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                gpointer data) {
        const double arrived = now();
        auto* self = static_cast<InsertSignals*>(data);
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_SIGNAL ||
            g_strcmp0(g_dbus_message_get_member(message), "TextChanged") ||
            g_strcmp0(g_dbus_message_get_path(message), self->path_.c_str()) ||
            g_strcmp0(g_dbus_message_get_sender(message), self->sender_.c_str()))
            return message;
        GVariant* body = g_dbus_message_get_body(message);
        const char* detail = nullptr;
        gint32 start = 0, count = 0;
        if (body && g_variant_n_children(body) >= 3) {
            g_variant_get_child(body, 0, "&s", &detail);
            g_variant_get_child(body, 1, "i", &start);
            g_variant_get_child(body, 2, "i", &count);
        }
        if (!g_strcmp0(detail, "insert")) {
            std::lock_guard lock(self->mutex_);
            self->insertions_.push_back({arrived, long(start) + long(count)});
        }
        return message;
    }

    std::string path_, sender_;
    std::shared_ptr<AtspiEventListener> listener_;
    bool registered_ = false;
    std::shared_ptr<GDBusConnection> bus_;
    guint filter_ = 0;
    bool matching_ = false;
    std::mutex mutex_;
    std::vector<Insertion> insertions_;
    size_t seen_ = 0;  // insertions waitFor has looked at
};

// What the ATK bridge of GTK and Chromium waits for on each key event before
// the application handles it: a synchronous call that hands the key to the
// accessibility registry's keystroke listeners (none in this session).
std::optional<double> keyRoundTrip(GDBusConnection* bus) {
    if (!bus) return std::nullopt;
    constexpr int kCalls = 20;
    const double before = now();
    for (int i = 0; i < kCalls; ++i) {
        Variant reply(g_dbus_connection_call_sync(
            bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry/deviceeventcontroller",
            "org.a11y.atspi.DeviceEventController", "NotifyListenersSync",
            g_variant_new("((uinnisb))", 1u, 0, gint16(0), gint16(0), 0, "", FALSE),
            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr));
        if (!reply) return std::nullopt;
    }
    return (now() - before) / kCalls;
}

// When the tap received our key events from the server.
class KeyTimes {
  public:
    void add(bool press, double time) {
        std::lock_guard lock(mutex_);
        (press ? presses_ : releases_).push_back(time);
    }
    size_t releaseCount() {
        std::lock_guard lock(mutex_);
        return releases_.size();
    }
    std::pair<std::vector<double>, std::vector<double>> take() {
        std::lock_guard lock(mutex_);
        return {std::exchange(presses_, {}), std::exchange(releases_, {})};
    }

  private:
    std::mutex mutex_;
    std::vector<double> presses_, releases_;
};

int run(const std::string& name, int trials, int group, const std::string& word, double apart,
        const std::string& measure) {
    auto connection = x11::MainConnection::open();
    if (!connection) {
        std::fprintf(stderr, "typing bench: no X display\n");
        return 1;
    }
    X11KeyboardEvents keyboard(
        *connection, [] { return false; }, [] { return std::nullopt; });
    KeyTimes keys;
    auto tap = keyboard.createTap(eventMaskBit(kEventKeyDown) | eventMaskBit(kEventKeyUp),
                                  [&](const KeyboardEvent& event) {
                                      if (event.userData == kMarker)
                                          keys.add(event.type == kEventKeyDown, now());
                                  });
    if (!tap || !tap->start("typing bench tap")) {
        std::fprintf(stderr, "typing bench: no XRecord tap\n");
        return 1;
    }
    atspi_init();
    atspi::Accessible field = focusedField(name);
    if (!field) {
        std::fprintf(stderr, "typing bench: no focused text field in %s\n", name.c_str());
        return 1;
    }
    InsertSignals events(field.get());
    if (measure != "poll" && !events.ready()) {
        std::fprintf(stderr, "typing bench: no AT-SPI insertion signals\n");
        return 1;
    }
    const long length = QString::fromStdString(word).toUcs4().size();
    Display* display = connection->display();
    nlohmann::json samples = nlohmann::json::array();
    int misses = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const bool poll = measure == "poll" || (measure == "both" && trial % 2 == 0);
        // An empty field: select everything and delete it.
        keyboard.post(keyEvent(true, key::kA, flag::kControl, kClearMarker));
        keyboard.post(keyEvent(false, key::kA, flag::kControl, kClearMarker));
        keyboard.post(keyEvent(true, key::kBackspace, 0, kClearMarker));
        keyboard.post(keyEvent(false, key::kBackspace, 0, kClearMarker));
        if (!pollFor(field.get(), "")) {
            std::fprintf(stderr, "typing bench: the field could not be emptied\n");
            return 1;
        }
        XkbLockGroup(display, XkbUseCoreKbd, unsigned(group));
        XSync(display, False);
        // Apart, as a person's corrections are.
        for (const double until = now() + apart; now() < until;) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        events.take();
        keys.take();
        const double called = now();
        keyboard.post(keyEvent(true, 0, 0, kMarker, QString::fromStdString(word).toStdU16String()));
        keyboard.post(keyEvent(false, 0, 0, kMarker));
        const double returned = now();
        std::optional<double> visible =
            poll ? pollFor(field.get(), word) : events.waitFor(field.get(), word, length);
        // The tap may report the keys, and the bus the insertion, after a read
        // showed the word.
        for (int i = 0; i < 100 && keys.releaseCount() < size_t(length); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto [presses, releases] = keys.take();
        if (!visible || presses.empty()) {
            ++misses;
            continue;
        }
        auto relative = [&](const std::vector<double>& times) {
            nlohmann::json out = nlohmann::json::array();
            for (double time : times)
                out.push_back(time - presses.front());
            return out;
        };
        std::vector<double> insertTimes;
        nlohmann::json insertEnds = nlohmann::json::array();
        for (const auto& insertion : events.take()) {
            insertTimes.push_back(insertion.arrived);
            insertEnds.push_back(insertion.end);
        }
        samples.push_back({{"measure", poll ? "poll" : "events"},
                           {"from_first_key", *visible - presses.front()},
                           {"from_call", *visible - called},
                           {"call", returned - called},
                           {"first_key_after_call", presses.front() - called},
                           {"presses", relative(presses)},
                           {"releases", relative(releases)},
                           {"inserts", relative(insertTimes)},
                           {"insert_ends", insertEnds}});
        QCoreApplication::processEvents();
    }
    XkbLockGroup(display, XkbUseCoreKbd, 0);
    XSync(display, False);
    // What one read costs bounds the resolution.
    const double before = now();
    for (int i = 0; i < 20; ++i)
        textOf(field.get());
    const double read = (now() - before) / 20;
    const std::optional<double> keyCall = keyRoundTrip(events.bus());
    nlohmann::json result = {
        {"application", name},
        {"word", word},
        {"group", group},
        {"samples", samples},
        {"read_seconds", read},
        {"misses", misses},
        {"key_round_trip_seconds", keyCall ? nlohmann::json(*keyCall) : nullptr}};
    std::printf("%s\n", result.dump().c_str());
    return 0;
}

}  // namespace
}  // namespace koravel

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::string name, word = "привет", measure = "events";
    int trials = 50, group = 0;
    double apart = 0.15;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--app")) name = argv[i + 1];
        if (!std::strcmp(argv[i], "--trials")) trials = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--group")) group = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--word")) word = argv[i + 1];
        if (!std::strcmp(argv[i], "--apart")) apart = std::atof(argv[i + 1]);
        if (!std::strcmp(argv[i], "--measure")) measure = argv[i + 1];
    }
    if (name.empty() || (measure != "events" && measure != "poll" && measure != "both")) {
        std::fprintf(stderr,
                     "usage: koravel_bench_keystrokes --app NAME [--trials N] [--group G] "
                     "[--word WORD] [--apart SECONDS] [--measure events|poll|both]\n");
        return 2;
    }
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
    return koravel::run(name, trials, group, word, apart, measure);
}
