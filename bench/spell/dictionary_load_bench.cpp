// Loading both system dictionaries, as the first correction that needs them
// does: en_US and ru_RU from /usr/share/hunspell.

#include <benchmark/benchmark.h>

#include "platform/linux/hunspell_spell_checker.h"

namespace koravel {
namespace {

void BM_LoadBothDictionaries(benchmark::State& state) {
    for (auto _ : state) {
        HunspellSpellChecker checker;
        if (checker.availableLanguages().size() != 2) {
            state.SkipWithError("en_US and ru_RU are not both installed");
            return;
        }
        benchmark::DoNotOptimize(checker.isSpelledCorrectly(u"привет", "ru"));
    }
}
BENCHMARK(BM_LoadBothDictionaries)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace koravel

BENCHMARK_MAIN();
