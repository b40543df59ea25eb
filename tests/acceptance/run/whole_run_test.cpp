// The whole acceptance run without target on the simulated desktop: every
// row a run with free hot keys records, in order, each passing; the report;
// the user's settings afterwards.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "main/rules/shortcut_preferences.h"
#include "tests/acceptance/run/acceptance_fixture.h"
#include "tests/support/acceptance_rows.h"

namespace koravel::testing {
namespace {

// The user's settings before the run; the run must leave them as they were.
struct Settings {
    const char* name;
    bool autoEnabled;
    CorrectionShortcut shortcut;
    bool keyboardUndo;
    const char* inputSource;
};

class WholeRun : public AcceptanceFixture, public ::testing::WithParamInterface<Settings> {};

TEST_P(WholeRun, RecordsEveryRowInOrderPassingAndRestoresTheSettings) {
    const Settings& before = GetParam();
    desktop.defaults.setBool("autoEnabled", before.autoEnabled);
    ShortcutPreferences(desktop.defaults).setCorrection(before.shortcut);
    ShortcutPreferences(desktop.defaults).setKeyboardUndo(before.keyboardUndo);
    desktop.inputSources.setCurrent(before.inputSource);
    const auto began = std::chrono::steady_clock::now();
    const double virtualSeconds = launchAndRun();
    const double realSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("acceptance run: %zu rows, %.1f s virtual, %.3f s real\n", run->results.size(),
                virtualSeconds, realSeconds);

    ASSERT_TRUE(run->finished());
    EXPECT_EQ(scenarios(), expectedAcceptanceRows());
    EXPECT_EQ(failures(), std::vector<std::string>());
    ASSERT_EQ(run->results.size(), 70u);
    EXPECT_EQ(lastReport(), "Тест завершён: 70/70");
    EXPECT_EQ(app->shell().infoItem()->title(), "Тест завершён: 70/70");
    // The status line as the long undo left it.
    EXPECT_EQ(run->results[12].detail,
              "Restore complete selection without truncation; status=Исправление отменено");

    // Settings.
    EXPECT_EQ(app->pipeline().switches().automatic(), before.autoEnabled);
    EXPECT_EQ(app->shell().autoItem()->checked(), before.autoEnabled);
    EXPECT_EQ(app->pipeline().shortcutPreferences().correction(), before.shortcut);
    EXPECT_EQ(app->pipeline().shortcutPreferences().keyboardUndo(), before.keyboardUndo);
    EXPECT_EQ(app->shell().shortcuts().correctionRegistered(),
              before.shortcut == CorrectionShortcut::controlOptionSpace);
    EXPECT_EQ(app->shell().shortcuts().undoRegistered(), before.keyboardUndo);
    EXPECT_FALSE(app->pipeline().preferences().knows(u"voron", "en"))
        << "the taught word is removed again";
    EXPECT_FALSE(app->pipeline().preferences().knows(u"da", "en"))
        << "the added word is removed again";
    EXPECT_EQ(desktop.inputSources.current()->id, before.inputSource);

    // The fixture file stays; the report parses and holds every row.
    EXPECT_TRUE(std::filesystem::exists(run->fixture));
    EXPECT_EQ(std::filesystem::path(run->fixture).filename().string(),
              "Koravel-native-test-1792497600.txt");
    EXPECT_EQ(run->output, (folder / "native-acceptance.json").string());
    const std::string text = reportText();
    ASSERT_TRUE(nlohmann::json::accept(text)) << text;
    const nlohmann::json report = nlohmann::json::parse(text);
    EXPECT_EQ(report["accessibility"], true);
    EXPECT_EQ(report["postEventAccess"], true);
    EXPECT_EQ(report["fixture"], run->fixture);
    EXPECT_EQ(report["input"], "CGEvent synthetic keyboard events; not physical keyboard");
    EXPECT_EQ(report["testedAt"],
              "2026-10-20T12:00:" + std::to_string(static_cast<int>(virtualSeconds - 1.0)) + "Z");
    ASSERT_EQ(report["results"].size(), 70u);
    EXPECT_EQ(report["results"][14], (nlohmann::json{{"scenario", "mixed_manual_mesh wifi копbz"},
                                                     {"passed", true},
                                                     {"detail", "value=mesh wifi копия"}}));
    // Sorted keys, indented.
    EXPECT_LT(text.find("\"accessibility\""), text.find("\"fixture\""));
    EXPECT_LT(text.find("\"postEventAccess\""), text.find("\"results\""));
    EXPECT_NE(text.find("\n  \"testedAt\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    UserSettings, WholeRun,
    ::testing::Values(Settings{"defaults", false, CorrectionShortcut::doubleShift, false,
                               "com.apple.keylayout.US"},
                      Settings{"changed", true, CorrectionShortcut::controlOptionSpace, true,
                               "com.apple.keylayout.Russian"}),
    [](const auto& info) { return std::string(info.param.name); });

// Accessibility readings of the editor lag behind its text, as on a loaded
// desktop, and posted keys take a moment to arrive: the run's polls absorb it.
struct Lag {
    const char* name;
    double readLag;
    double postLatency;
};

class LaggingEditor : public AcceptanceFixture, public ::testing::WithParamInterface<Lag> {};

TEST_P(LaggingEditor, RunStillPasses) {
    const Lag& lag = GetParam();
    desktop.keyboard.postLatency = lag.postLatency;
    // The fixture window opens 0.2 s after the run asks (0.5 s after its start).
    desktop.after(0.9, [&] {
        for (const auto& window : editor.windows())
            for (const auto& element : window->elements) {
                element->faults.readLag = lag.readLag;
            }
    });
    launchAndRun();
    ASSERT_TRUE(run->finished());
    ASSERT_FALSE(editor.windows().empty());
    EXPECT_EQ(editor.windows().front()->elements.front()->faults.readLag, lag.readLag);
    EXPECT_EQ(scenarios(), expectedAcceptanceRows());
    EXPECT_EQ(failures(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Lags, LaggingEditor,
                         ::testing::Values(Lag{"reads20ms", 0.02, 0.002},
                                           Lag{"reads40ms", 0.04, 0.005},
                                           Lag{"reads60ms", 0.06, 0.005}),
                         [](const auto& info) { return std::string(info.param.name); });

// An editor that capitalises the first letter of a sentence as it is typed
// (as the system text editor does): the rapid phrases are then compared in
// their capitalised form.
class CapitalisingEditor : public AcceptanceFixture {};

std::u16string capitalisingFirstLetter(std::u16string text) {
    if (text.empty()) return text;
    const char16_t first = text.front();
    const bool lower =
        (first >= u'a' && first <= u'z') || (first >= u'\u0430' && first <= u'\u044F');
    if (lower) text.front() = static_cast<char16_t>(first - 0x20);
    return text;
}

TEST_F(CapitalisingEditor, RapidPhrasesAreComparedCapitalised) {
    Subscription capitalising;
    // From the rapid phrases on (rows 1 to 46 are recorded by then).
    Subscription watch = desktop.clock.repeatingDesktop(0.01, [&] {
        if (capitalising || !run || run->results.size() < 46) return;
        capitalising = editor.focusedElement()->liveUpdates(0.005, capitalisingFirstLetter);
    });
    launchAndRun();
    ASSERT_TRUE(run->finished());
    EXPECT_EQ(scenarios(), expectedAcceptanceRows());
    EXPECT_EQ(failures(), std::vector<std::string>());
    ASSERT_EQ(run->results.size(), expectedAcceptanceRows().size());
    const std::vector<std::pair<size_t, std::string>> typed = {
        {46, "expected input=Ghbdtn vbh ;"},
        {52, "expected input=Ghbdtn rfr ;"},
        {58, "expected input=Руддщ цщкдв ;"},
        {64, "expected input=Руддщ руддщ ;"},
    };
    for (const auto& [row, text] : typed)
        EXPECT_NE(run->results[row].detail.find(text), std::string::npos)
            << run->results[row].detail;
}

// The rows after a manual correction of "da" exist to show that an undone or
// manual correction holds when a space invites the automatic pass. Without
// that protection (the bound below which the automatic pass may not change
// text) they fail; so they check something.
class WithoutUndoProtection : public AcceptanceFixture {};

TEST_F(WithoutUndoProtection, TheRowsAboutDaFail) {
    Subscription forgetting = desktop.clock.repeatingDesktop(0.005, [&] {
        if (app) app->pipeline().correction().clearAutomaticUndoPrefix();
    });
    launchAndRun();
    ASSERT_TRUE(run->finished());
    ASSERT_EQ(scenarios(), expectedAcceptanceRows());
    std::set<std::string> failed;
    for (const AcceptanceRow& row : run->results)
        if (!row.passed) failed.insert(row.scenario);
    for (const char* row : {"single_da_undo_survives_space", "manual_override_survives_space"})
        EXPECT_TRUE(failed.contains(row)) << row << " passed without the protection it checks";
}

}  // namespace
}  // namespace koravel::testing
