#include "tests/acceptance/run/acceptance_fixture.h"

#include <fstream>
#include <sstream>

namespace koravel::testing {

namespace {

// The words the scenarios rely on besides the standard dictionary.
WordListSpellChecker::WordLists acceptanceWords() {
    WordListSpellChecker::WordLists words = sim::SimDesktop::standardWords();
    for (std::u16string word : {u"please", u"write"})
        words["en"].push_back(word);
    for (std::u16string word : {u"отзывы", u"о", u"или"})
        words["ru"].push_back(word);
    return words;
}

}  // namespace

AcceptanceFixture::AcceptanceFixture()
    : editor(desktop.workspace.launch("com.apple.TextEdit", "TextEdit",
                                      sim::SimAcceptanceEnvironment::kTextEditorPath)) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    folder = std::filesystem::temp_directory_path() / ("koravel-acceptance-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    environment.folder = folder.string();
    desktop.spellChecker = WordListSpellChecker(acceptanceWords());
    desktop.runUntilIdle();
}

AcceptanceFixture::~AcceptanceFixture() {
    app.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void AcceptanceFixture::launch(std::optional<std::string> target) {
    desktop.process.args.resize(1);
    desktop.process.args.push_back(target ? "--compatibility-acceptance=" + *target
                                          : std::string("--native-acceptance"));
    launchedAt = desktop.clock.uptime();
    app = std::make_unique<App>(platform);
    app->shell().hooks().makeAcceptance = nativeAcceptanceHook(environment);
    app->start();
    run = dynamic_cast<NativeAcceptance*>(app->shell().acceptance());
    ASSERT_NE(run, nullptr);
}

double AcceptanceFixture::runAcceptance(double limit) {
    if (!run) return 0;
    desktop.clock.runUntil([this] { return run->finished(); }, limit);
    desktop.runFor(1.0);
    return desktop.clock.uptime() - launchedAt;
}

std::vector<std::string> AcceptanceFixture::scenarios() const {
    std::vector<std::string> names;
    for (const AcceptanceRow& row : run->results)
        names.push_back(row.scenario);
    return names;
}

std::vector<std::string> AcceptanceFixture::failures() const {
    std::vector<std::string> failed;
    for (const AcceptanceRow& row : run->results)
        if (!row.passed) failed.push_back(row.scenario + ": " + row.detail);
    return failed;
}

std::string AcceptanceFixture::reportText() const {
    std::ifstream file(run->output, std::ios::binary);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> AcceptanceFixture::reports() const {
    std::vector<std::string> result;
    constexpr std::string_view kPrefix = "[Koravel] ";
    for (const std::string& line : desktop.process.errorLines)
        if (line.starts_with(kPrefix)) result.push_back(line.substr(kPrefix.size()));
    return result;
}

std::string AcceptanceFixture::lastReport() const {
    const std::vector<std::string> all = reports();
    return all.empty() ? std::string() : all.back();
}

}  // namespace koravel::testing
