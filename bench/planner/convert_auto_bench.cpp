// koravel-convert --auto on a large text, through the built program: lines and
// words per second, including the start (loading the dictionaries), which the
// run with no lines measures on its own; on fresh prose, the development
// corpora's distinct sentences as typed; and on one long line. Targets: fresh
// prose at 20,000 lines a second or more, and as many words a second on the
// long line at 131,072 words as at 16,384 (linear).
//
// With KORAVEL_CONVERT_BASELINE=<another koravel-convert> (say, main's) the
// same runs are made with it too, in the same process, as .../baseline.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path converter() {
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "tools" / "convert" /
           "koravel-convert";
}

constexpr double kTargetLinesPerSecond = 20000;

// Wrong-layout words of both directions, right words of both languages,
// punctuation and a number.
constexpr const char* kLines[] = {
    "ghbdtn, rfr ltkf? z gjxnb yt dthye ckjdf rjnjhst yt ghjcnj yfgbcfnm\n",
    "hello world, this is a line that is typed in the right layout today\n",
    "привет, это строка на русском языке, в которой все слова верны уже\n",
    "руддщ цщкдв ершы шы ф дшту 2024 ерфе ш ензув шт еру цкщтп дфнщген\n",
};

// Runs koravel-convert --auto on `input` with an empty settings folder (so
// that the user's own words do not count), timing each run.
void timeConversion(benchmark::State& state, const fs::path& program, const std::string& input) {
    if (!fs::exists(program)) {
        state.SkipWithError("koravel-convert is not built");
        return;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("koravel-auto-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "config");
    std::ofstream(folder / "input") << input;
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
    fs::remove_all(folder);
}

int64_t countWords(const std::string& text) {
    std::istringstream split(text);
    int64_t words = 0;
    for (std::string word; split >> word;)
        ++words;
    return words;
}

// Many short lines: lines per second (the run with none measures the start).
void BM_ConvertAuto(benchmark::State& state, const fs::path& program) {
    const auto lines = state.range(0);
    std::string input;
    for (int64_t i = 0; i < lines; ++i)
        input += kLines[i % 4];
    timeConversion(state, program, input);
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(countWords(input)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// The development corpora's sentences as typed, each ending with a Space as
// measure.py gives them: words the token memory has not seen before.
std::string freshProse() {
    const fs::path corpus = fs::path(__FILE__).parent_path().parent_path() / "quality" / "corpus";
    std::string text;
    for (const char* name : {"dev.tsv", "dev2.tsv"}) {
        std::ifstream file(corpus / name);
        for (std::string row; std::getline(file, row);) {
            std::istringstream fields(row);
            std::string typed;
            for (int i = 0; i < 4; ++i)
                std::getline(fields, typed, '\t');
            text += typed + " \n";
        }
    }
    return text;
}

void BM_ConvertAutoFreshProse(benchmark::State& state, const fs::path& program) {
    const std::string input = freshProse();
    if (input.empty()) {
        state.SkipWithError("no development corpus in bench/quality/corpus");
        return;
    }
    timeConversion(state, program, input);
    const auto lines = std::count(input.begin(), input.end(), '\n');
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(countWords(input)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["target lines/s"] = kTargetLinesPerSecond;
}

// One line of many words: the time per word stays the same as the line grows.
void BM_ConvertAutoOneLine(benchmark::State& state, const fs::path& program) {
    std::string input;
    int64_t words = 0;
    for (size_t i = 0; words < state.range(0); ++i) {
        std::string line = kLines[i % 4];
        line.back() = ' ';  // the lines run on
        words += countWords(line);
        input += line;
    }
    input += "\n";
    timeConversion(state, program, input);
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// Each run with this build's converter and, when one is named, the baseline's.
const bool registered = [] {
    std::vector<std::pair<std::string, fs::path>> programs = {{"", converter()}};
    if (const char* baseline = std::getenv("KORAVEL_CONVERT_BASELINE"))
        programs.emplace_back("/baseline", baseline);
    for (const auto& [suffix, program] : programs) {
        benchmark::RegisterBenchmark(("BM_ConvertAuto" + suffix).c_str(), BM_ConvertAuto, program)
            ->Arg(0)
            ->Arg(20000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_ConvertAutoFreshProse" + suffix).c_str(),
                                     BM_ConvertAutoFreshProse, program)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_ConvertAutoOneLine" + suffix).c_str(),
                                     BM_ConvertAutoOneLine, program)
            ->Arg(16384)
            ->Arg(131072)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
