// Automatic correction after a Space and a pause, and everything that must
// keep it from running.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/pipeline.h"

namespace koravel::testing {
namespace {

void automaticOn(Pipeline& p) {
    p.desktop.defaults.setBool("autoEnabled", true);
}

TEST(AutomaticCorrection, RunsAfterSpaceAndPause) {
    const std::vector<Scenario> scenarios = {
        {"word, space, pause",
         automaticOn,
         {{"type ghbdtn and a space",
           typing(u"ghbdtn "),
           {.text = u"ghbdtn ", .diagnostic = "waiting-for-idle"}},
          {"pause 0.4 s",
           waiting(0.4),
           {.text = u"привет ",
            .selection = TextRange{7, 0},
            .language = "ru",
            .status = kAutomaticSuccess,
            .sounds = 0,
            .diagnostic = "corrected"}}}},
        {"a letter typed at once keeps the anchor and pushes the pause back",
         automaticOn,
         {{"ghbdtn, space, v", typing(u"ghbdtn v"), {.diagnostic = "waiting-for-idle"}},
          {"0.2 s after v: still waiting", waiting(0.15), {.text = u"ghbdtn v"}},
          {"0.4 s after v",
           waiting(0.2),
           {.text = u"привет v", .selection = TextRange{8, 0}, .diagnostic = "corrected"}}}},
        {"a click before the pause ends",
         automaticOn,
         {{"type, click", then({typing(u"ghbdtn "), [](Pipeline& p) { p.user.click(); }}), {}},
          {"pause",
           waiting(0.6),
           {.text = u"ghbdtn ", .status = "", .diagnostic = "waiting-for-idle"}}}},
        {"Backspace after the space drops the anchor",
         automaticOn,
         {{"type, Backspace",
           then({typing(u"ghbdtn "), keyPress(key::kBackspace)}),
           {.text = u"ghbdtn", .diagnostic = "missing-field-anchor"}},
          {"pause", waiting(0.6), {.text = u"ghbdtn", .status = ""}}}},
        {"Space with Command held",
         automaticOn,
         {{"type, Command+Space",
           then({typing(u"ghbdtn"), keyPress(key::kSpace, flag::kCommand), waiting(0.6)}),
           {.text = u"ghbdtn", .status = "", .diagnostic = "space-observed"}}}},
        {"a selection appears before the field settles",
         automaticOn,
         {{"type, the editor selects the word at 0.285 s, between the first two readings",
           then({typing(u"ghbdtn "),
                 [](Pipeline& p) { p.desktop.after(0.235, [&p] {
                                       p.field().select({0, 6});
                                   }); },
                 waiting(0.6)}),
           {.text = u"ghbdtn ", .status = "", .diagnostic = "focus-or-selection-changed"}}}},
        {"a field that never settles",
         automaticOn,
         {{"type, the editor keeps changing the text",
           then({typing(u"ghbdtn "),
                 [](Pipeline& p) {
                     p.subscriptions.push_back(p.field().liveUpdates(0.01, [](std::u16string text) {
                         return text.back() == u' ' ? text + u"." : text + u" ";
                     }));
                 },
                 waiting(0.8)}),
           {.status = "", .diagnostic = "AX-did-not-settle"}}}},
        {"another application comes to the front",
         automaticOn,
         {{"type, switch application at once",
           then({typing(u"ghbdtn "),
                 [](Pipeline& p) { p.launchOther("com.example.Other", u"ghbdtn "); },
                 waiting(0.6)}),
           {.text = u"ghbdtn ", .status = "", .diagnostic = "waiting-for-idle"}}}},
        {"paused between the space and the check",
         automaticOn,
         {{"type, pause monitoring",
           then({typing(u"ghbdtn "),
                 [](Pipeline& p) { p.app->pipeline().switches().setPaused(true); }, waiting(0.6)}),
           {.text = u"ghbdtn ", .diagnostic = "waiting-for-idle"}}}},
        {"automatic mode switched off between the space and the check",
         automaticOn,
         {{"type, switch off",
           then({typing(u"ghbdtn "),
                 [](Pipeline& p) { p.app->pipeline().switches().setAutomatic(false); },
                 waiting(0.6)}),
           {.text = u"ghbdtn ", .diagnostic = "waiting-for-idle"}}}},
        {"automatic mode off",
         nullptr,
         {{"type, pause",
           then({typing(u"ghbdtn "), waiting(0.6)}),
           {.text = u"ghbdtn ", .status = "", .diagnostic = "space-observed"}}}},
        {"a terminal from the default exclusions is manual",
         automaticOn,
         {{"type, pause",
           then({typing(u"ghbdtn "), waiting(0.6)}),
           {.text = u"ghbdtn ", .status = "", .diagnostic = "space-observed"}}},
         "com.apple.Terminal"},
        {"an application set to no correction",
         [](Pipeline& p) {
             automaticOn(p);
             std::string json =
                 R"({"appModes":{"com.apple.TextEdit":"disabled"},"ignoredWords":[]})";
             p.desktop.defaults.setBytes("correctionPreferences.v1",
                                         DefaultsBytes(json.begin(), json.end()));
         },
         {{"type, pause",
           then({typing(u"ghbdtn "), waiting(0.6)}),
           {.text = u"ghbdtn ", .status = "", .diagnostic = "space-observed"}}}},
        {"a password field",
         [](Pipeline& p) {
             automaticOn(p);
             p.field().subrole = u"AXSecureTextField";
         },
         {{"type, pause",
           then({typing(u"ghbdtn "), waiting(0.6)}),
           {.text = u"ghbdtn ", .status = "", .diagnostic = "missing-field-anchor"}}}},
        {"the editor refuses the write",
         [](Pipeline& p) {
             automaticOn(p);
             p.field().selectedTextSettable = false;
         },
         {{"type, pause",
           then({typing(u"ghbdtn "), waiting(0.6)}),
           {.text = u"ghbdtn ",
            .selection = TextRange{7, 0},
            .status = "",
            .sounds = 0,
            .diagnostic = "replacement-not-confirmed"}}}},
        {"a selection when the command runs",
         automaticOn,
         {{"select and run the automatic command",
           then({showing(u"ghbdtn ", TextRange{0, 6}),
                 [](Pipeline& p) { p.app->pipeline().correct(true); }}),
           {.text = u"ghbdtn ", .status = "", .diagnostic = "no-plan-or-protected-prefix"}}}},
    };
    for (const Scenario& scenario : scenarios)
        runScenario(scenario);
}

// The editor changes the field once more just after the first reading: the
// check waits for two agreeing readings and corrects what the field settled on.
TEST(AutomaticCorrection, WaitsUntilTwoReadingsAgree) {
    Pipeline p;
    automaticOn(p);
    p.start();
    runSteps(p, "late change",
             {{"type; the editor rewrites the text 0.285 s after the space, between the "
               "readings at 0.275 s and 0.3 s",
               then({typing(u"ghbdtn "),
                     [](Pipeline& p) {
                         p.desktop.after(0.235, [&p] { p.field().setText(u"ntcn ghbdtn "); });
                     }}),
               {.text = u"ghbdtn "}},
              {"0.31 s after the space: readings differ so far",
               waiting(0.26),
               {.text = u"ntcn ghbdtn ", .diagnostic = "waiting-for-idle"}},
              {"0.33 s after the space: the readings at 0.3 s and 0.325 s agree",
               waiting(0.02),
               {.text = u"тест привет ", .diagnostic = "corrected"}}});
}

// A busy application may not say which element has the focus when the Space
// comes, or answer no reading for a while after it: the check asks again until
// it answers, for a while.
TEST(AutomaticCorrection, FieldUnansweredAroundTheSpaceIsReadOnceItAnswers) {
    struct Case {
        const char* name;
        double from, until;  // seconds after the space; from 0: the Space is unanswered too
        const char* text;
        const char* diagnostic;
    };
    for (const Case& c : {
             Case{"at the space, answers again before the pause ends", 0, 0.1, "привет ",
                  "corrected"},
             Case{"at the space, answers again during the readings", 0, 0.33, "привет ",
                  "corrected"},
             Case{"at the space, answers again a second later", 0, 1.2, "привет ", "corrected"},
             Case{"after the space, answers again a second later", 0.1, 1.2, "привет ",
                  "corrected"},
             Case{"at the space, never answers", 0, 10, "ghbdtn ", "missing-field-anchor"},
             Case{"after the space, never answers", 0.1, 10, "ghbdtn ", "AX-did-not-settle"},
         }) {
        SCOPED_TRACE(c.name);
        Pipeline p;
        automaticOn(p);
        p.start();
        p.user.type(u"ghbdtn");
        const double space = p.desktop.clock.uptime();
        auto unanswered = [&p, space, until = c.until] {
            p.desktop.accessibility.focusUnansweredUntil = space + until;
        };
        if (c.from == 0) {
            unanswered();
        } else {
            p.desktop.after(c.from, unanswered);
        }
        p.user.type(u" ");
        // Past the time the check asks for an answer: nothing comes later.
        p.user.wait(2.5);
        EXPECT_EQ(utf8(p.field().value()), c.text);
        EXPECT_EQ(p.app->pipeline().scheduling().diagnostic(), c.diagnostic);
    }
}

TEST(AutomaticCorrection, OneCheckPerPause) {
    Pipeline p;
    automaticOn(p);
    p.start();
    p.user.type(u"ghbdtn ntcn ");
    p.user.wait(0.6);
    EXPECT_EQ(utf8(p.field().value()), "привет тест ");
    // One replacement: the plan covers both words at once; no second check ran.
    const std::vector<std::string> reports = p.reports();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), std::string(kAutomaticSuccess)), 1);
}

}  // namespace
}  // namespace koravel::testing
