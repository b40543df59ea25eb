#include "tests/acceptance/run/acceptance_fixture.h"

#include <fstream>
#include <sstream>

#include "main/base/checked.h"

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
    desktop.acceptanceEnvironment.folder = folder.string();
    desktop.spellChecker = WordListSpellChecker(acceptanceWords());
    desktop.runUntilIdle();
}

AcceptanceFixture::~AcceptanceFixture() {
    // The run goes before the controller it drives.
    run.reset();
    app.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void AcceptanceFixture::startApp() {
    app = std::make_unique<App>(platform);
    // The hot-key dispatch of startup.
    app->shortcuts.perform = [this](uint32_t id) {
        App& a = *app;
        if (a.paused || !a.shortcutGate.accept(id, desktop.clock.uptime())) return;
        a.detector.reset();
        checkedIncrement(a.autoGeneration);
        if (id == GlobalShortcuts::kCorrectionId) a.correct(false, false);
        if (id == GlobalShortcuts::kUndoId) a.undo();
        if (id == GlobalShortcuts::kCharacterId) a.correct(false, true);
    };
    app->shortcuts.setCharacterCorrection();
    app->shortcuts.setCorrection(app->shortcutPreferences.correction());
    app->shortcuts.setUndo(app->shortcutPreferences.keyboardUndo());
    app->connect();
    desktop.runUntilIdle();
}

double AcceptanceFixture::runAcceptance(std::optional<std::string> target, double limit) {
    const double began = desktop.clock.uptime();
    run = std::make_unique<NativeAcceptance>(*app, platform, std::move(target));
    desktop.clock.postAfter(0.5, [this] { run->start(); });
    desktop.clock.runUntil([this] { return run->finished(); }, limit);
    desktop.runFor(1.0);
    return desktop.clock.uptime() - began;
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

}  // namespace koravel::testing
