// Latency of the typing method (a tool that bench/keystrokes/run --typing runs, not a
// timed test): types a 6-letter Cyrillic word through X11KeyboardEvents, the
// method Koravel types corrections with, into the focused text field of an
// application, and measures until the field reads the whole word through
// AT-SPI: from the first key event (its server time, as the tap records it)
// and from the call that types it.
//   koravel_bench_keystrokes --app NAME [--trials N] [--group G] [--word WORD]
//                            [--apart SECONDS]
// NAME: part of the application's accessible name; G: the layout group locked
// while typing (0, the English one, is the case of a correction: the layout
// is switched after the word is typed); WORD: another text than "привет";
// SECONDS: the pause before each trial (default 0.15; past 1 s, spare
// keycodes that a word borrowed have been given back before the next). Prints one JSON object;
// exits 1 when nothing could be measured.

// Qt before X11: Xlib's macros (Bool, Status) break Qt's headers.
// clang-format off
#include <QCoreApplication>
#include <QString>
// clang-format on

#include <X11/XKBlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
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
std::optional<double> waitFor(AtspiAccessible* field, const std::string& expected,
                              double limit = kTimeLimit) {
    const double deadline = now() + limit;
    while (now() < deadline) {
        auto text = textOf(field);
        if (text == expected) return now();
    }
    return std::nullopt;
}

nlohmann::json summary(std::vector<double> values) {
    if (values.empty()) return nullptr;
    std::ranges::sort(values);
    auto rank = [&](double share) {
        return values[std::min(values.size() - 1, size_t(double(values.size()) * share))];
    };
    return {{"n", values.size()},
            {"median", rank(0.5)},
            {"p90", rank(0.9)},
            {"min", values.front()},
            {"max", values.back()}};
}

int run(const std::string& name, int trials, int group, const std::string& word, double apart) {
    auto connection = x11::MainConnection::open();
    if (!connection) {
        std::fprintf(stderr, "typing bench: no X display\n");
        return 1;
    }
    X11KeyboardEvents keyboard(
        *connection, [] { return false; }, [] { return std::nullopt; });
    // The first of our key events in a trial, on the monotonic clock.
    std::atomic<uint64_t> firstKey{0};
    auto tap = keyboard.createTap(eventMaskBit(kEventKeyDown), [&](const KeyboardEvent& event) {
        uint64_t none = 0;
        if (event.userData == kMarker) firstKey.compare_exchange_strong(none, event.timestamp);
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
    Display* display = connection->display();
    std::vector<double> fromKey, fromCall, calls;
    int misses = 0;
    for (int trial = 0; trial < trials; ++trial) {
        // An empty field: select everything and delete it.
        keyboard.post(keyEvent(true, key::kA, flag::kControl, kClearMarker));
        keyboard.post(keyEvent(false, key::kA, flag::kControl, kClearMarker));
        keyboard.post(keyEvent(true, key::kBackspace, 0, kClearMarker));
        keyboard.post(keyEvent(false, key::kBackspace, 0, kClearMarker));
        if (!waitFor(field.get(), "")) {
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
        firstKey = 0;
        const double called = now();
        keyboard.post(keyEvent(true, 0, 0, kMarker, QString::fromStdString(word).toStdU16String()));
        keyboard.post(keyEvent(false, 0, 0, kMarker));
        const double returned = now();
        std::optional<double> visible = waitFor(field.get(), word);
        // The tap may report the first key after the word shows.
        for (int i = 0; i < 100 && !firstKey; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!visible || !firstKey) {
            ++misses;
            continue;
        }
        fromCall.push_back(*visible - called);
        fromKey.push_back(*visible - double(firstKey.load()) / 1e9);
        calls.push_back(returned - called);
        QCoreApplication::processEvents();
    }
    XkbLockGroup(display, XkbUseCoreKbd, 0);
    XSync(display, False);
    // What one read costs bounds the resolution.
    const double before = now();
    for (int i = 0; i < 20; ++i)
        textOf(field.get());
    const double read = (now() - before) / 20;
    nlohmann::json result = {{"application", name},
                             {"word", word},
                             {"group", group},
                             {"from_first_key_seconds", summary(fromKey)},
                             {"from_call_seconds", summary(fromCall)},
                             {"call_seconds", summary(calls)},
                             {"read_seconds", read},
                             {"misses", misses}};
    std::printf("%s\n", result.dump().c_str());
    return 0;
}

}  // namespace
}  // namespace koravel

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::string name, word = "привет";
    int trials = 50, group = 0;
    double apart = 0.15;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--app")) name = argv[i + 1];
        if (!std::strcmp(argv[i], "--trials")) trials = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--group")) group = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--word")) word = argv[i + 1];
        if (!std::strcmp(argv[i], "--apart")) apart = std::atof(argv[i + 1]);
    }
    if (name.empty()) {
        std::fprintf(stderr,
                     "usage: koravel_bench_keystrokes --app NAME [--trials N] [--group G] "
                     "[--word WORD] [--apart SECONDS]\n");
        return 2;
    }
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
    return koravel::run(name, trials, group, word, apart);
}
