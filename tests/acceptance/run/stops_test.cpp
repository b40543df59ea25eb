// Runs that must stop early: missing permissions, a target that is not
// approved or not running, a fixture that cannot be written, opened or
// prepared, and focus that moves to another window mid-run. Each records its
// stop row, types nothing outside the fixture and restores the settings.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/acceptance/run/acceptance_fixture.h"

namespace koravel::testing {
namespace {

// Events that could change text: key-downs and Shift going down.
size_t keyPresses(const std::vector<sim::SimKeyboard::Posted>& posted, size_t from = 0) {
    size_t count = 0;
    for (size_t index = from; index < posted.size(); ++index) {
        const KeyboardEvent& event = posted[index].event;
        if (event.type == kEventKeyDown || (event.type == kEventFlagsChanged && event.flags != 0))
            ++count;
    }
    return count;
}

struct Stop {
    const char* name;
    // Runs before the controller is made.
    std::function<void(AcceptanceFixture&)> setup;
    std::optional<std::string> target;
    std::string row;  // scenario: detail (a detail ending in "*" is a prefix)
};

class StoppedRun : public AcceptanceFixture, public ::testing::WithParamInterface<Stop> {};

TEST_P(StoppedRun, RecordsOnlyItsStopRowTypesNothingAndRestoresSettings) {
    const Stop& stop = GetParam();
    desktop.defaults.setBool("autoEnabled", true);
    ShortcutPreferences(desktop.defaults).setCorrection(CorrectionShortcut::controlOptionSpace);
    stop.setup(*this);
    launchAndRun(stop.target);
    ASSERT_TRUE(run->finished());

    ASSERT_EQ(run->results.size(), 1u) << ::testing::PrintToString(scenarios());
    const AcceptanceRow& row = run->results.front();
    EXPECT_FALSE(row.passed);
    const std::string actual = row.scenario + ": " + row.detail;
    if (stop.row.ends_with("*")) {
        EXPECT_TRUE(actual.starts_with(stop.row.substr(0, stop.row.size() - 1))) << actual;
    } else {
        EXPECT_EQ(actual, stop.row);
    }
    EXPECT_EQ(keyPresses(desktop.keyboard.posted), 0u);
    EXPECT_EQ(lastReport(), "Тест завершён: 0/1");
    EXPECT_TRUE(app->pipeline().switches().automatic());
    EXPECT_TRUE(app->shell().autoItem()->checked());
    EXPECT_EQ(app->pipeline().shortcutPreferences().correction(),
              CorrectionShortcut::controlOptionSpace);
    EXPECT_TRUE(app->shell().shortcuts().correctionRegistered());
    EXPECT_FALSE(app->pipeline().shortcutPreferences().keyboardUndo());

    const std::string text = reportText();
    if (stop.row.starts_with("fixture: disk")) {
        EXPECT_EQ(text, "") << "nothing can be written";
        return;
    }
    ASSERT_TRUE(nlohmann::json::accept(text)) << text;
    const nlohmann::json report = nlohmann::json::parse(text);
    ASSERT_EQ(report["results"].size(), 1u);
    EXPECT_EQ(report["results"][0]["scenario"], row.scenario);
}

void nothing(AcceptanceFixture&) {}

// An approved browser showing some page other than the fixture page.
void browserOnAnotherPage(AcceptanceFixture& f) {
    sim::SimApplication& browser = f.desktop.workspace.launch("com.apple.Safari", "Safari");
    browser.addField(u"search", &browser.addWindow(u"Start Page"));
}

// A note whose text lacks the fixture prefix line.
void ordinaryNote(AcceptanceFixture& f) {
    sim::SimApplication& notes = f.desktop.workspace.launch("com.apple.Notes", "Notes");
    notes.addField(u"Shopping list\nmilk", &notes.addWindow(u"Notes"));
}

const Stop kStops[] = {
    {"untrusted", [](AcceptanceFixture& f) { f.desktop.accessibility.trusted = false; },
     std::nullopt, "permissions: AX=false, post=true, tap=true"},
    {"mayNotPost", [](AcceptanceFixture& f) { f.desktop.keyboard.postPermitted = false; },
     std::nullopt, "permissions: AX=true, post=false, tap=true"},
    {"noTap", [](AcceptanceFixture& f) { f.desktop.keyboard.listenPermitted = false; },
     std::nullopt, "permissions: AX=true, post=true, tap=false"},
    {"targetNotApproved",
     [](AcceptanceFixture& f) { f.desktop.workspace.launch("com.example.Browser", "Browser"); },
     "com.example.Browser", "fixture: Approved test application is not running"},
    // "--compatibility-acceptance=" with nothing after it.
    {"emptyTarget", nothing, "", "fixture: Approved test application is not running"},
    {"approvedTargetNotRunning", nothing, "com.apple.Safari",
     "fixture: Approved test application is not running"},
    {"fixtureNotWritable", [](AcceptanceFixture& f) { f.environment.writeFailure = "disk full"; },
     std::nullopt, "fixture: disk full"},
    {"editorMissing", [](AcceptanceFixture& f) { f.desktop.workspace.terminate(f.editor.pid()); },
     std::nullopt, "open: The application*"},
    // Readings lag more than the preparation waits for its value to read back.
    {"editorTooSlow",
     [](AcceptanceFixture& f) {
         f.desktop.after(0.9, [&f] { f.editor.focusedElement()->faults.readLag = 0.1; });
     },
     std::nullopt, "prepare: Fixture cannot be prepared safely"},
    {"browserNotOnFixturePage", browserOnAnotherPage, "com.apple.Safari",
     "prepare: front=true secure=false appField=true role=AXTextArea valueString=true "
     "range={0, 0} length=6 windowTitleMatches=false windowDocumentMatches=false"},
    {"noteWithoutPrefix", ordinaryNote, "com.apple.Notes", "prepare: front=true secure=false*"},
};

INSTANTIATE_TEST_SUITE_P(Stops, StoppedRun, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

// The user clicks into another application's window mid-run: the next step
// stops the run, and no key reaches that window.
class FocusStolen : public AcceptanceFixture, public ::testing::WithParamInterface<double> {};

TEST_P(FocusStolen, StopsWithAFocusOrPrepareRowAndLeavesTheOtherWindowAlone) {
    const double at = GetParam();
    sim::SimApplication* other = nullptr;
    size_t postedBefore = 0;
    desktop.after(at, [&] {
        other = &desktop.launchEditor("com.example.Mail", "Mail", u"Dear team");
        postedBefore = desktop.keyboard.posted.size();
    });
    launchAndRun();
    ASSERT_TRUE(run->finished());
    ASSERT_NE(other, nullptr);
    ASSERT_FALSE(run->results.empty());
    const AcceptanceRow& last = run->results.back();
    EXPECT_TRUE(last.scenario == "focus" || last.scenario == "prepare")
        << last.scenario << ": " << last.detail;
    EXPECT_FALSE(last.passed);
    EXPECT_EQ(other->focusedElement()->value(), u"Dear team");
    EXPECT_EQ(keyPresses(desktop.keyboard.posted, postedBefore), 0u);
    EXPECT_FALSE(app->pipeline().switches().automatic());
    EXPECT_FALSE(app->pipeline().preferences().knows(u"voron", "en"));
    EXPECT_FALSE(app->pipeline().preferences().knows(u"da", "en"));
    // The summary counts the rows recorded so far.
    const auto passed = std::count_if(run->results.begin(), run->results.end(),
                                      [](const AcceptanceRow& row) { return row.passed; });
    EXPECT_EQ(lastReport(), "Тест завершён: " + std::to_string(passed) + "/" +
                                std::to_string(run->results.size()));
}

// Moments inside a double Shift, an automatic wait, the long selection, the
// sentence cases, the learned word, rapid typing and the last undo.
INSTANTIATE_TEST_SUITE_P(Moments, FocusStolen,
                         ::testing::Values(2.37, 4.3, 8.1, 13.05, 21.6, 26.0, 27.2, 31.52, 35.01));

// Focus moves away while a chord's key is down: the run stops, the key and its
// modifiers are released anyway (a key left down would keep the hot key's
// keyboard grab), and nothing is pressed in the other window.
TEST_F(AcceptanceFixture, FocusStolenMidChordStillReleasesTheKey) {
    launch();
    auto chordDown = [&] {
        for (const auto& posted : desktop.keyboard.posted)
            if (posted.event.type == kEventKeyDown && (posted.event.flags & 0xC0000) == 0xC0000)
                return true;
        return false;
    };
    for (int step = 0; step < 20000 && !chordDown(); ++step)
        desktop.runFor(0.005);
    ASSERT_TRUE(chordDown()) << "the run posted no Control+Option chord";
    const size_t postedBefore = desktop.keyboard.posted.size();
    sim::SimApplication& other = desktop.launchEditor("com.example.Mail", "Mail", u"Dear team");
    runAcceptance();
    ASSERT_TRUE(run->finished());
    EXPECT_EQ(other.focusedElement()->value(), u"Dear team");
    EXPECT_EQ(keyPresses(desktop.keyboard.posted, postedBefore), 0u);
    // Every key pressed has been let go again.
    std::map<int64_t, int> down;
    for (const auto& posted : desktop.keyboard.posted) {
        if (posted.event.type == kEventKeyDown) ++down[posted.event.keyCode];
        if (posted.event.type == kEventKeyUp) --down[posted.event.keyCode];
    }
    for (const auto& [keyCode, count] : down)
        EXPECT_EQ(count, 0) << "key code " << keyCode << " is left down";
}

// The run goes away mid-run (its owner quits it): none of its pending steps,
// timers or the editor's open completion runs afterwards.
class RunDestroyed : public AcceptanceFixture, public ::testing::WithParamInterface<double> {};

TEST_P(RunDestroyed, LeavesNothingBehind) {
    launch();
    desktop.runFor(GetParam());
    ASSERT_FALSE(run->finished());
    app->shell().endAcceptance();
    run = nullptr;
    const size_t posted = desktop.keyboard.posted.size();
    const size_t lines = desktop.process.errorLines.size();
    desktop.runFor(60);
    EXPECT_EQ(desktop.keyboard.posted.size(), posted);
    EXPECT_EQ(desktop.process.errorLines.size(), lines);
}

// While the editor opens the fixture, inside a double Shift, in rapid typing.
INSTANTIATE_TEST_SUITE_P(Moments, RunDestroyed, ::testing::Values(0.6, 2.41, 31.3));

// A word the user already knew stays known after the run teaches it again.
class KnownWord : public AcceptanceFixture {};

TEST_F(KnownWord, VoronKnownBeforeTheRunStaysKnown) {
    ASSERT_TRUE(CorrectionPreferences(desktop.defaults).addKnownWord(u"voron"));
    launchAndRun();
    ASSERT_TRUE(run->finished());
    EXPECT_EQ(failures(), std::vector<std::string>());
    EXPECT_TRUE(app->pipeline().preferences().knows(u"voron", "en"));
}

}  // namespace
}  // namespace koravel::testing
