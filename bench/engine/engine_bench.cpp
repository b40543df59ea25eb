// Costs of the conversion engine and the double-Shift detector.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "main/engine/layout.h"
#include "main/engine/unicode.h"
#include "main/keyboard/double_shift.h"

namespace koravel {
namespace {

// About `units` UTF-16 units of lines mixing Russian and English words, each
// also typed in the wrong layout, with punctuation, numbers and (unless
// `plain`) emoji and a combining accent.
std::u16string mixedText(size_t units, bool plain = false) {
    std::vector<std::u16string> words = {
        u"привет",  u"мир",   u"сегодня", u"хорошая", u"погода", u"ghbdtn", u"vbh",
        u"ctujlyz", u"hello", u"world",   u"release", u"notes",  u"руддщ",  u"цщкдв",
        u"Ghbdtn,", u"2024",  u"12:30",   u"(ok)",    u"k.,jq",
    };
    if (!plain) words.insert(words.end(), {u"😀", u"e\u0301t"});
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
    std::u16string text;
    size_t column = 0;
    while (text.size() < units) {
        const std::u16string& word = words[pick(random)];
        text += word;
        column += word.size() + 1;
        text += column > 70 ? u'\n' : u' ';
        if (column > 70) column = 0;
    }
    return text;
}

void convertText(benchmark::State& state, const std::u16string& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Layout::convert(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size() * sizeof(char16_t)));
}

void BM_ConvertWord(benchmark::State& state) {
    convertText(state, u"ghbdtn");
}
BENCHMARK(BM_ConvertWord);

void BM_ConvertLine(benchmark::State& state) {
    convertText(state, u"ghbdtn vbh? сегодня хорошая погода, ds hfljdfkb - hello world ytltkz!");
}
BENCHMARK(BM_ConvertLine);

void BM_ConvertMegabyte(benchmark::State& state) {
    static const std::u16string text = mixedText(512 * 1024);  // 1 MB of UTF-16
    convertText(state, text);
}
BENCHMARK(BM_ConvertMegabyte);

// The same text as UTF-8, converted on its bytes as koravel-convert does;
// with argument 1 without the emoji and accents that take the UTF-16 path.
void BM_ConvertUtf8Megabyte(benchmark::State& state) {
    const std::string text = unicode::toUtf8(mixedText(512 * 1024, state.range(0) == 1));
    std::string out;
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(Layout::convertUtf8Appending(text, std::nullopt, out));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ConvertUtf8Megabyte)->Arg(0)->Arg(1);

// The word before the caret at the end of a short and of a long field.
void BM_LastWord(benchmark::State& state) {
    const std::u16string text = mixedText(static_cast<size_t>(state.range(0))) + u"ghbdtn ";
    for (auto _ : state) {
        benchmark::DoNotOptimize(Layout::lastWord(text, static_cast<int64_t>(text.size()), true));
    }
}
BENCHMARK(BM_LastWord)->Arg(100)->Arg(100000);

void BM_DoubleShiftTap(benchmark::State& state) {
    DoubleShift detector;
    double time = 0;
    int64_t fired = 0;
    for (auto _ : state) {
        time += 0.1;
        detector.shift(56, true, time, false);
        fired += detector.shift(56, false, time + 0.05, false);
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_DoubleShiftTap);

}  // namespace
}  // namespace koravel
BENCHMARK_MAIN();
