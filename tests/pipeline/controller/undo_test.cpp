// Undo of the last correction: exact while nothing touched the field, refused
// otherwise, and the restored text stays protected from the automatic mode.

#include <gtest/gtest.h>

#include "tests/support/pipeline.h"

namespace koravel::testing {
namespace {

std::function<void(Pipeline&)> undoCommand() {
    return [](Pipeline& p) {
        p.app->pipeline().undo();
        p.user.wait(0.05);
    };
}

void automaticOn(Pipeline& p) {
    p.desktop.defaults.setBool("autoEnabled", true);
}

TEST(Undo, RestoresOrRefuses) {
    const std::vector<Scenario> scenarios = {
        {"selection comes back with its layout",
         nullptr,
         {{"correct a selection",
           then({typing(u"ghbdtn"), showing(u"ghbdtn", TextRange{0, 6}), tapShiftTwice()}),
           {.text = u"привет", .language = "ru"}},
          {"undo",
           undoCommand(),
           {.text = u"ghbdtn",
            .selection = TextRange{0, 6},
            .language = "en",
            .status = kUndone,
            .sounds = 0}},
          {"undo again",
           undoCommand(),
           {.text = u"ghbdtn", .status = kUndoUnavailable, .sounds = 1}}}},
        {"automatic correction undone keeps the typed space",
         automaticOn,
         {{"type руддщ and a space, pause",
           then({typing(u"руддщ "), waiting(0.4)}),
           {.text = u"hello ", .language = "en", .diagnostic = "corrected"}},
          {"undo", undoCommand(), {.text = u"руддщ ", .language = "ru", .status = kUndone}}}},
        {"the user edited the field since",
         nullptr,
         {{"correct", then({typing(u"ghbdtn"), tapShiftTwice()}), {.text = u"привет"}},
          {"replace everything and undo",
           then({showing(u"user edit"), undoCommand()}),
           {.text = u"user edit", .status = kUndoUnavailable, .sounds = 1}}}},
        {"another application with the same text",
         nullptr,
         {{"correct", then({typing(u"ghbdtn"), tapShiftTwice()}), {.text = u"привет"}},
          {"switch to another editor showing привет and undo",
           then(
               {[](Pipeline& p) { p.launchOther("com.example.Other", u"привет"); }, undoCommand()}),
           {.text = u"привет", .status = kUndoUnavailable, .sounds = 1}}}},
        {"nothing corrected yet",
         nullptr,
         {{"undo", undoCommand(), {.status = kUndoUnavailable, .sounds = 1}}}},
    };
    for (const Scenario& scenario : scenarios)
        runScenario(scenario);
}

// After a correction is taken back, by undo or by the application's own
// Command+Z, a following Space must not convert the word again.
TEST(Undo, RestoredTextIsLeftAloneByTheAutomaticMode) {
    WordListSpellChecker::WordLists words = sim::SimDesktop::standardWords();
    words["en"].push_back(u"da");
    auto setup = [words](Pipeline& p) {
        automaticOn(p);
        p.desktop.spellChecker = WordListSpellChecker(words);
    };
    const std::vector<Scenario> scenarios = {
        {"a manual correction, then a space",
         setup,
         {{"type da and correct it to вф",
           then({typing(u"da"), tapShiftTwice()}),
           {.text = u"вф", .language = "ru"}},
          {"space and pause",
           then({typing(u" "), waiting(0.5)}),
           {.text = u"вф ", .diagnostic = "no-plan-or-protected-prefix"}}}},
        {"a manual undo, then a space",
         setup,
         {{"type вф and a space: corrected automatically",
           then({[](Pipeline& p) {
                     p.desktop.inputSources.setCurrent("com.apple.keylayout.Russian");
                 },
                 typing(u"вф "), waiting(0.5)}),
           {.text = u"da ", .diagnostic = "corrected"}},
          {"undo", undoCommand(), {.text = u"вф ", .language = "ru"}},
          {"another space and pause",
           then({typing(u" "), waiting(0.5)}),
           {.text = u"вф  ", .diagnostic = "no-plan-or-protected-prefix"}}}},
        {"the double-Shift reversal of an automatic correction, then a space",
         setup,
         {{"type руддщ and a space",
           then({typing(u"руддщ "), waiting(0.5)}),
           {.text = u"hello ", .diagnostic = "corrected"}},
          {"tap Shift twice", tapShiftTwice(), {.text = u"руддщ ", .status = kUndone}},
          {"space and pause",
           then({typing(u" "), waiting(0.5)}),
           {.text = u"руддщ  ", .diagnostic = "no-plan-or-protected-prefix"}}}},
        {"the application's own Command+Z, then a space",
         setup,
         {{"type руддщ and a space",
           then({typing(u"руддщ "), waiting(0.5)}),
           {.text = u"hello ", .diagnostic = "corrected"}},
          {"Command+Z in the editor", keyPress(key::kZ, flag::kCommand), {.text = u"руддщ "}},
          {"caret to the end, space and pause",
           then({[](Pipeline& p) {
                     p.user.click(TextRange{6, 0});
                 },
                 typing(u" "), waiting(0.5)}),
           {.text = u"руддщ  ", .diagnostic = "no-plan-or-protected-prefix"}}}},
    };
    for (const Scenario& scenario : scenarios)
        runScenario(scenario);
}

TEST(Undo, WatchRecordsOnlyThePlainUndoChordAfterACorrection) {
    struct Case {
        const char* name;
        bool correctFirst;
        uint64_t flags;
        // What the field shows when the chord is seen; empty: the correction.
        std::u16string shown;
        bool recorded;
        uint64_t chord = flag::kCommand;
    };
    const Case cases[] = {
        {"Command+Z after a correction", true, flag::kCommand, {}, true},
        {"Command+Shift+Z (redo)", true, flag::kCommand | flag::kShift, {}, false},
        {"Command+Z with nothing corrected", false, flag::kCommand, {}, false},
        {"Command+Z after the user changed the text", true, flag::kCommand, u"something else",
         false},
        {"Control+Z", true, flag::kControl, {}, false},
        {"the first of two undo steps already removed the word", true, flag::kCommand, u"ntcn ",
         true},
        {"the undo already restored the word", true, flag::kCommand, u"ntcn ghbdtn", true},
        {"Control+Z where Control is the undo chord",
         true,
         flag::kControl,
         {},
         true,
         flag::kControl},
        {"Command+Z where Control is the undo chord",
         true,
         flag::kCommand,
         {},
         false,
         flag::kControl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline p;
        p.desktop.keyboard.undoChord = c.chord;
        p.start();
        p.user.type(u"ntcn ghbdtn");
        if (c.correctFirst) p.user.doubleShift();
        p.app->pipeline().correction().clearAutomaticUndoPrefix();
        if (!c.shown.empty()) p.field().load(c.shown);
        p.user.key(key::kZ, c.flags);
        p.user.wait(0.02);
        ASSERT_EQ(p.app->pipeline().correction().automaticUndoPrefix().has_value(), c.recorded);
        if (c.recorded) {
            EXPECT_EQ(utf8(p.app->pipeline().correction().automaticUndoPrefix()->value),
                      "ntcn ghbdtn");
            EXPECT_EQ(p.app->pipeline().correction().automaticUndoPrefix()->range,
                      (TextRange{11, 0}));
        }
    }
}

}  // namespace
}  // namespace koravel::testing
