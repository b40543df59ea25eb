// The planner on a full line of 12 tokens, with the fixed word list and with
// hunspell behind `valid` (the dictionaries are loaded before timing).

#include <benchmark/benchmark.h>

#include <string>

#include "main/engine/automatic_correction.h"
#include "platform/linux/hunspell_spell_checker.h"
#include "platform/sim/word_list_spell_checker.h"

namespace koravel {
namespace {

// 12 tokens: wrong-layout words, valid words of both languages, peeling, a
// single letter and an identifier, so every rule is exercised.
const std::u16string kLine =
    u"ghbdtn, rfr ltkf! отзывы j мщкщт hello world b 400 please hfccrfpfnm ";

void runPlan(benchmark::State& state, SpellChecker& checker) {
    const auto valid = [&](const std::u16string& word, const Language& language) {
        return checker.isSpelledCorrectly(word, language);
    };
    const auto ignored = [](const std::u16string&) { return false; };
    const auto caret = static_cast<int64_t>(kLine.size());
    if (!AutomaticCorrection::plan(kLine, caret, 0, valid, ignored)) {
        state.SkipWithError("the line gave no plan");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(AutomaticCorrection::plan(kLine, caret, 0, valid, ignored));
    }
}

void BM_PlanWordList(benchmark::State& state) {
    WordListSpellChecker checker({
        {kEnglish, {u"hello", u"world", u"please", u"voron"}},
        {kRussian, {u"привет", u"как", u"дела", u"отзывы", u"о", u"и", u"рассказать"}},
    });
    runPlan(state, checker);
}
BENCHMARK(BM_PlanWordList)->Unit(benchmark::kMicrosecond);

void BM_PlanHunspell(benchmark::State& state) {
    static HunspellSpellChecker checker;  // loaded once for all runs
    if (checker.availableLanguages().size() != 2) {
        state.SkipWithError("the en_US and ru_RU dictionaries do not load");
        return;
    }
    runPlan(state, checker);
}
BENCHMARK(BM_PlanHunspell)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace koravel

BENCHMARK_MAIN();
