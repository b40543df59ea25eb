#include "main/app/app.h"
#include "tests/pipeline/shell/shell_fixture.h"

namespace koravel::testing {
namespace {

const char* const kConflictingUtility = "com.devdanpro.LangSwitcher";

TEST_F(ShellTest, IndicatorRulesApplyInOrder) {
    struct Case {
        const char* name;
        bool conflict, trusted, listening, paused, automatic;
        const char* text;
        const char* symbol;
    };
    const std::vector<Case> cases = {
        {"conflict beats everything", true, false, false, true, true,
         "Конфликт: завершите Lang Switcher", "exclamationmark.circle"},
        {"conflict while paused", true, true, true, true, false,
         "Конфликт: завершите Lang Switcher", "exclamationmark.circle"},
        {"no accessibility beats pause", false, false, true, true, true,
         "Нужен доступ к тексту и клавиатуре", "exclamationmark.circle"},
        {"no monitoring beats pause", false, true, false, true, false,
         "Нужен доступ к тексту и клавиатуре", "exclamationmark.circle"},
        {"pause beats automatic", false, true, true, true, true, "Пауза", "pause.circle"},
        {"automatic", false, true, true, false, true, "Автоисправление включено",
         "bolt.circle.fill"},
        {"manual", false, true, true, false, false, "Ручное исправление", "hand.point.up"},
    };
    launch({"--background"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->pipeline().switches().setKeyboardConflict(c.conflict);
        desktop.accessibility.trusted = c.trusted;
        desktop.keyboard.listenPermitted = c.listening;
        app->pipeline().switches().setPaused(c.paused);
        app->pipeline().switches().setAutomatic(c.automatic);
        app->shell().updateIndicator();
        EXPECT_EQ(status().symbolName, c.symbol);
        // The text reaches the symbol's description and the label together.
        EXPECT_EQ(status().imageDescription, c.text);
        EXPECT_EQ(status().accessibilityLabel, std::string("Koravel, EN, ") + c.text);
        EXPECT_EQ(status().currentToolTip, std::string("Koravel · EN · ") + c.text +
                                               "\nНажмите, чтобы открыть настройки и отмену");
        EXPECT_EQ(row("Автоисправление RU ↔ EN").checked(), c.automatic);
    }
}

TEST_F(ShellTest, LanguageLabelComesFromTheCurrentSource) {
    struct Case {
        const char* name;
        std::vector<std::string> languages;
        bool unavailable;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"english", {"en"}, false, "EN"},
        {"russian first", {"ru", "en"}, false, "RU"},
        {"region tag upper-cased whole", {"pt-br"}, false, "PT-BR"},
        {"no languages", {}, false, "—"},
        {"no current source", {"en"}, true, "—"},
    };
    launch({"--background"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimInputSource source;
        source.source.id = "test.source";
        source.source.languages = c.languages;
        desktop.inputSources.reset({source});
        desktop.inputSources.currentUnavailable = c.unavailable;
        app->shell().updateIndicator();
        EXPECT_EQ(status().title, std::string("⇧⇧ ") + c.label);
        EXPECT_EQ(status().accessibilityLabel,
                  std::string("Koravel, ") + c.label + ", Ручное исправление");
    }
}

TEST_F(ShellTest, SourceAndPermissionChangesShowAtOnceWithoutATimer) {
    launch({"--background"});
    desktop.runFor(1.5);  // startup's reports leave the tool tip
    EXPECT_EQ(desktop.clock.pendingMainWork(), 0u) << "nothing may wake an idle program";

    desktop.inputSources.setCurrent(desktop.inputSources.list(false)->at(1).id);
    desktop.runUntilIdle();
    EXPECT_EQ(status().title, "⇧⇧ RU");

    desktop.accessibility.setTrusted(false);
    desktop.runUntilIdle();
    EXPECT_EQ(status().imageDescription, "Нужен доступ к тексту и клавиатуре");
    desktop.accessibility.setTrusted(true);
    desktop.runUntilIdle();
    EXPECT_EQ(status().imageDescription, "Ручное исправление");
    EXPECT_EQ(desktop.clock.pendingMainWork(), 0u);
}

TEST_F(ShellTest, ReportedLineLeavesTheToolTipASecondLater) {
    launch({"--background"});
    desktop.runFor(1.01);
    app->shell().report("Сообщение");
    EXPECT_EQ(status().currentToolTip,
              "Koravel · EN · Ручное исправление\nНажмите, чтобы открыть настройки и отмену\n"
              "Сообщение");
    desktop.runFor(0.99);
    EXPECT_NE(status().currentToolTip.find("Сообщение"), std::string::npos);
    desktop.runFor(0.02);
    EXPECT_EQ(status().currentToolTip,
              "Koravel · EN · Ручное исправление\nНажмите, чтобы открыть настройки и отмену");
    EXPECT_EQ(infoRow().title(), "Сообщение");
    EXPECT_EQ(desktop.clock.pendingMainWork(), 0u) << "the refresh does not repeat";
}

TEST_F(ShellTest, ConflictAppearsAndLeavesWithTheOtherUtility) {
    launch({"--background"});

    sim::SimApplication& other = desktop.workspace.launch(kConflictingUtility, "Lang Switcher");
    desktop.runUntilIdle();
    EXPECT_TRUE(app->pipeline().switches().keyboardConflict());
    EXPECT_EQ(lastReport(), "Конфликт клавиш: завершите оригинальный Lang Switcher");
    EXPECT_EQ(status().imageDescription, "Конфликт: завершите Lang Switcher");
    EXPECT_EQ(status().symbolName, "exclamationmark.circle");

    // Every launch while it runs reports again.
    const size_t reported = reports().size();
    desktop.workspace.launch("org.example.Other", "Other");
    desktop.runUntilIdle();
    EXPECT_EQ(reports().size(), reported + 1);

    desktop.workspace.terminate(other.pid());
    desktop.runUntilIdle();
    EXPECT_FALSE(app->pipeline().switches().keyboardConflict());
    EXPECT_EQ(status().imageDescription, "Ручное исправление");
    EXPECT_EQ(reports().size(), reported + 1) << "leaving is not reported";
    EXPECT_EQ(infoRow().title(), "Конфликт клавиш: завершите оригинальный Lang Switcher");
}

TEST_F(ShellTest, ConflictAtStartupIsReported) {
    desktop.workspace.launch(kConflictingUtility, "Lang Switcher");
    desktop.runUntilIdle();
    launch({"--background"});
    EXPECT_TRUE(app->pipeline().switches().keyboardConflict());
    const std::vector<std::string> messages = reports();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Конфликт клавиш: завершите оригинальный Lang Switcher"),
              messages.end());
    EXPECT_EQ(status().imageDescription, "Конфликт: завершите Lang Switcher");
}

}  // namespace
}  // namespace koravel::testing
