// The planner on a full line of 12 tokens, with the fixed word list and with
// hunspell behind `valid` (the dictionaries are loaded before timing); while
// typing a line of prose; and at the end of a very long line.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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

// As the application plans while the user types: once after each word of a
// long line of prose (Russian and English, right and wrong layouts), each plan
// looking at the last 12 words, of which one is new.
void BM_PlanHunspellWhileTyping(benchmark::State& state) {
    static HunspellSpellChecker checker;
    if (checker.availableLanguages().size() != 2) {
        state.SkipWithError("the en_US and ru_RU dictionaries do not load");
        return;
    }
    static const std::u16string kProse =
        u"Debian is a free operating system for your computer and the people who use it "
        u"Lt,bfy — 'nj cdj,jlyfz jgthfwbjyyfz cbcntvf lkz dfituj rjvgm.nthf "
        u"пакеты собраны из исходного кода и проверены сопровождающими перед выпуском "
        u"ершы ьфтгфд учздфшты рщц ещ штыефдд фтв кьщму ыщаецфку цшерщге ыгзукгыук "
        u"rfr e,hfnm bpvtytybz? dytctyyst pfgkfnfvb? c gjvjom. pfgecrf rjvfyls ";
    std::vector<int64_t> carets;
    for (size_t i = 0; i < kProse.size(); ++i) {
        if (kProse[i] == u' ') carets.push_back(static_cast<int64_t>(i + 1));
    }
    const auto valid = [&](const std::u16string& word, const Language& language) {
        return checker.isSpelledCorrectly(word, language);
    };
    const auto ignored = [](const std::u16string&) { return false; };
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            AutomaticCorrection::plan(kProse, carets[next], 0, valid, ignored));
        next = (next + 1) % carets.size();
    }
}
BENCHMARK(BM_PlanHunspellWhileTyping)->Unit(benchmark::kMicrosecond);

// One plan at the end of a very long line: the window bounds the work.
void BM_PlanLongLine(benchmark::State& state) {
    WordListSpellChecker checker({{kEnglish, {u"hello"}}, {kRussian, {u"привет"}}});
    std::u16string line;
    while (line.size() < static_cast<size_t>(state.range(0)))
        line += u"ghbdtn руддщ ";
    const auto valid = [&](const std::u16string& word, const Language& language) {
        return checker.isSpelledCorrectly(word, language);
    };
    const auto ignored = [](const std::u16string&) { return false; };
    const auto caret = static_cast<int64_t>(line.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(AutomaticCorrection::plan(line, caret, 0, valid, ignored));
    }
}
BENCHMARK(BM_PlanLongLine)->Arg(1 << 12)->Arg(1 << 23)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace koravel

BENCHMARK_MAIN();
