// The controller on the simulated desktop: handling one key-down, and one
// whole manual correction (snapshot, exactness check, write, confirmation,
// layout switch, status), in real CPU time; the desktop's waits take no time.

#include <benchmark/benchmark.h>

#include <memory>

#include "main/app/app.h"
#include "platform/sim/sim_desktop.h"

namespace koravel {
namespace {

struct Bench {
    explicit Bench(bool automatic) {
        desktop.defaults.setBool("autoEnabled", automatic);
        editor = &desktop.launchEditor();
        app = std::make_unique<App>(platform);
        app->pipeline().connect();
        desktop.runUntilIdle();
    }

    sim::SimTextElement& field() { return *editor->focusedElement(); }

    // Runs what the handled keys scheduled (stale checks return at once) and
    // forgets the recorded output.
    void drain() {
        desktop.runFor(1.0);
        desktop.process.errorLines.clear();
    }

    sim::SimDesktop desktop;
    Platform platform = desktop.platform();
    sim::SimApplication* editor = nullptr;
    std::unique_ptr<App> app;
};

KeyboardEvent keyDown(int64_t keyCode, uint64_t timestamp) {
    KeyboardEvent event = keyEvent(true, keyCode);
    event.timestamp = timestamp;
    return event;
}

// arg 0: automatic correction off (nothing scheduled) or on (the pause is
// rescheduled after every key).
void BM_HandleLetter(benchmark::State& state) {
    Bench bench(state.range(0) != 0);
    bench.field().load(u"ghbdtn ");
    bench.app->pipeline().monitor().handle(kEventKeyDown,
                                           keyDown(key::kSpace, 1));  // an anchor to keep
    int64_t handled = 0;
    for (auto _ : state) {
        bench.app->pipeline().monitor().handle(kEventKeyDown,
                                               keyDown(key::kV, static_cast<uint64_t>(handled)));
        if (++handled % 4096 == 0) {
            state.PauseTiming();
            bench.drain();
            bench.app->pipeline().monitor().handle(kEventKeyDown, keyDown(key::kSpace, 1));
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(handled);
}
BENCHMARK(BM_HandleLetter)->Arg(0)->Arg(1)->ArgName("auto");

// A Space anchors the focused field: a few accessibility reads of another
// application, then the pause is scheduled.
void BM_HandleSpace(benchmark::State& state) {
    Bench bench(state.range(0) != 0);
    bench.field().load(u"ghbdtn ");
    int64_t handled = 0;
    for (auto _ : state) {
        bench.app->pipeline().monitor().handle(
            kEventKeyDown, keyDown(key::kSpace, static_cast<uint64_t>(handled)));
        if (++handled % 4096 == 0) {
            state.PauseTiming();
            bench.drain();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(handled);
}
BENCHMARK(BM_HandleSpace)->Arg(0)->Arg(1)->ArgName("auto");

// One manual correction of the last word, as the double-Shift gesture starts
// it, in an application written through accessibility (arg 0) or by typing
// (arg 1, Safari: the word goes out as marked key events through the tap).
void BM_ManualCorrection(benchmark::State& state) {
    sim::SimDesktop desktop;
    Platform platform = desktop.platform();
    sim::SimApplication& editor =
        desktop.launchEditor(state.range(0) ? "com.apple.Safari" : "com.apple.TextEdit");
    App app(platform);
    app.pipeline().connect();
    desktop.runUntilIdle();
    sim::SimTextElement& field = *editor.focusedElement();
    int64_t corrected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        field.load(u"test ghbdtn");
        field.select({11, 0});
        desktop.inputSources.setCurrent("com.apple.keylayout.US");
        app.pipeline().correction().forgetLastEdit();
        desktop.keyboard.posted.clear();
        desktop.process.errorLines.clear();
        desktop.runUntilIdle();
        state.ResumeTiming();
        app.pipeline().correct(false, false);
        if (field.value() != u"test привет") {
            state.SkipWithError("the correction did not apply");
            break;
        }
        ++corrected;
    }
    state.SetItemsProcessed(corrected);
}
BENCHMARK(BM_ManualCorrection)->Arg(0)->Arg(1)->ArgName("typing");

}  // namespace
}  // namespace koravel
BENCHMARK_MAIN();
