// koravel-convert --auto on a large text, through the built program: words per
// second, including the start (loading the dictionaries), which the run with
// no words measures on its own.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path converter() {
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "tools" / "convert" /
           "koravel-convert";
}

// Wrong-layout words of both directions, right words of both languages,
// punctuation and a number.
constexpr const char* kLines[] = {
    "ghbdtn, rfr ltkf? z gjxnb yt dthye ckjdf rjnjhst yt ghjcnj yfgbcfnm\n",
    "hello world, this is a line that is typed in the right layout today\n",
    "привет, это строка на русском языке, в которой все слова верны уже\n",
    "руддщ цщкдв ершы шы ф дшту 2024 ерфе ш ензув шт еру цкщтп дфнщген\n",
};

void BM_ConvertAuto(benchmark::State& state) {
    const fs::path program = converter();
    if (!fs::exists(program)) {
        state.SkipWithError("koravel-convert is not built");
        return;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("koravel-auto-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "config");
    const auto lines = state.range(0);
    int64_t words = 0;
    {
        std::ofstream input(folder / "input");
        for (int64_t i = 0; i < lines; ++i) {
            const std::string line = kLines[i % 4];
            input << line;
            std::istringstream split(line);
            for (std::string word; split >> word;)
                ++words;
        }
    }
    // An empty settings folder, so that the user's own words do not count.
    const std::string command = "XDG_CONFIG_HOME='" + (folder / "config").string() + "' '" +
                                program.string() + "' --auto < '" + (folder / "input").string() +
                                "' > /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("koravel-convert --auto failed");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    fs::remove_all(folder);
}
BENCHMARK(BM_ConvertAuto)->Arg(0)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
