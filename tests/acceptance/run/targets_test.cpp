// Runs with a target: an approved application already showing the fixture
// (the isolated page in a browser, or a note with the prefix line). The run
// finds and raises the fixture window, types only there, and, where the
// application ignores value writes, prepares the fixture by typing.

#include <gtest/gtest.h>

#include <functional>

#include "tests/acceptance/run/acceptance_fixture.h"

namespace koravel::testing {
namespace {

struct Target {
    const char* name;
    const char* bundleIdentifier;
    bool notes;
    bool ignoresValueWrites;
    // The rows before the rapid phrases all pass; then either the four phrases
    // or, when the fixture cannot be emptied, this stop row.
    std::optional<std::string> stop = std::nullopt;
};

class TargetRun : public AcceptanceFixture, public ::testing::WithParamInterface<Target> {};

TEST_P(TargetRun, PassesEveryRowInTheFixtureOnly) {
    const Target& target = GetParam();
    sim::SimApplication& app = desktop.workspace.launch(target.bundleIdentifier, target.name);
    sim::SimTextElement* fixture = nullptr;
    sim::SimTextElement* elsewhere = nullptr;
    if (target.notes) {
        fixture = &app.addField(u"Koravel QA 20261020\n", &app.addWindow(u"Notes"));
    } else {
        // The fixture page is not the front window; the run raises it.
        elsewhere = &app.addField(u"news", &app.addWindow(u"Daily News"));
        fixture =
            &app.addField(u"", &app.addWindow(u"Koravel \u2014 isolated compatibility fixture",
                                              u"http://127.0.0.1:8766/"));
        app.focusWindow(*app.windows().front());
    }
    fixture->faults.ignoresValueWrites = target.ignoresValueWrites;
    desktop.workspace.makeFrontmost(editor.pid());
    launchAndRun(target.bundleIdentifier);

    ASSERT_TRUE(run->finished());
    if (target.stop) {
        // Typing cannot empty a field: the rapid phrases need an empty fixture.
        EXPECT_EQ(run->results.size(), 47u);
        EXPECT_EQ(failures(), std::vector<std::string>{*target.stop});
    } else {
        ASSERT_EQ(run->results.size(), 70u);
        EXPECT_EQ(failures(), std::vector<std::string>());
        // The first rapid phrase of a target run.
        EXPECT_NE(run->results[46].detail.find("expected input=bkb vbh ;"), std::string::npos)
            << run->results[46].detail;
    }
    EXPECT_EQ(
        run->output,
        (folder / ("compatibility-" + std::string(target.bundleIdentifier) + ".json")).string());
    EXPECT_NE(reportText().find("\"isolated fixture: " + std::string(target.bundleIdentifier)),
              std::string::npos);
    if (target.notes) {
        EXPECT_TRUE(fixture->value().starts_with(u"Koravel QA 20261020\n"));
    }
    if (elsewhere) {
        EXPECT_EQ(elsewhere->value(), u"news");
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetRun,
                         ::testing::Values(Target{"Safari", "com.apple.Safari", false, false},
                                           Target{"Notes", "com.apple.Notes", true, false},
                                           Target{"ChromeTypedPreparation", "com.google.Chrome",
                                                  false, true,
                                                  "prepare: Fixture cannot be prepared safely"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace koravel::testing
