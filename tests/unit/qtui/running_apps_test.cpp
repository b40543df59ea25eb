#include "ui/qt/running_apps.h"

#include <gtest/gtest.h>

#include "tests/unit/qtui/qt_fixture.h"

namespace koravel::ui {
namespace {

using testing::app;

std::vector<std::string> ids(const std::vector<AppChoice>& choices) {
    std::vector<std::string> result;
    for (const AppChoice& choice : choices)
        result.push_back(choice.id);
    return result;
}

QStringList names(const std::vector<AppChoice>& choices) {
    QStringList result;
    for (const AppChoice& choice : choices)
        result << choice.name;
    return result;
}

TEST(RunningAppsTest, OnlyOrdinaryAppsOtherThanThisProgram) {
    RunningApplication noIdentifier;
    noIdentifier.localizedName = "Без идентификатора";
    const std::vector<RunningApplication> running = {
        app("local.ardel.Koravel", "Koravel"),
        app("org.example.agent", "Agent", ActivationPolicy::accessory),
        app("org.example.daemon", "Daemon", ActivationPolicy::prohibited),
        noIdentifier,
        app("org.xfce.mousepad", "Mousepad"),
    };
    EXPECT_EQ(ids(runningApps(running, "local.ardel.Koravel", {})),
              std::vector<std::string>{"org.xfce.mousepad"});
    // Outside a bundle nothing is taken for the program itself.
    EXPECT_EQ(ids(runningApps(running, std::nullopt, {})),
              (std::vector<std::string>{"local.ardel.Koravel", "org.xfce.mousepad"}));
}

TEST(RunningAppsTest, NamesAndSavedRulesOfAppsThatDoNotRun) {
    const std::vector<RunningApplication> running = {
        app("org.example.editor", "Old name"),
        app("org.example.unnamed", std::nullopt),
        app("org.example.blank", ""),
        app("org.example.editor", "Editor"),
    };
    const AppModes saved = {{"com.example.notrunning", AppCorrectionMode::manual},
                            {"org.example.editor", AppCorrectionMode::disabled}};
    const auto choices = runningApps(running, std::nullopt, saved);
    // A later instance renames; no name shows the identifier; saved rules are
    // listed under their identifier, and a running app with a rule only once.
    EXPECT_EQ(names(choices), (QStringList{"com.example.notrunning", "Editor", "org.example.blank",
                                           "org.example.unnamed"}));
}

TEST(RunningAppsTest, SortedLocalizedCaseInsensitiveAndStable) {
    const std::vector<RunningApplication> running = {
        app("z.zeta", "Zeta"),       app("a.alpha", "alpha"),    app("b.beta", "Beta"),
        app("r.ya", "Яблоко"),       app("r.yo", "ёлка"),        app("r.ye", "Ель"),
        app("t.second", "Terminal"), app("t.first", "terminal"),
    };
    const auto choices = runningApps(running, std::nullopt, {}, QLocale(QLocale::Russian));
    // Russian order puts Cyrillic first; ё sorts with е, not after я as its
    // code point would; case does not order; equal names keep identifier order.
    EXPECT_EQ(names(choices), (QStringList{"ёлка", "Ель", "Яблоко", "alpha", "Beta", "terminal",
                                           "Terminal", "Zeta"}));
    EXPECT_EQ(choices[5].id, "t.first");
    EXPECT_EQ(choices[6].id, "t.second");
    // The program's (English) order: Latin first.
    EXPECT_EQ(names(runningApps(running, std::nullopt, {}, QLocale(QLocale::English))).first(),
              QString("alpha"));
}

}  // namespace
}  // namespace koravel::ui
