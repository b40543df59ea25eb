// The status channel and the status indicator.

#include <gtest/gtest.h>

#include "tests/support/pipeline.h"

namespace koravel::testing {
namespace {

constexpr const char* kHint = "\nНажмите, чтобы открыть настройки и отмену";

// The pipeline with the shell's status item and menu, launched in the
// background (no settings window).
struct StatusPipeline : Pipeline {
    StatusPipeline() {
        start();
        desktop.process.args.resize(1);
        desktop.process.args.push_back("--background");
        app->start();
        desktop.runUntilIdle();
    }
    sim::SimStatusItem& item() const { return *desktop.ui.statusItem(); }
};

TEST(Report, WritesTheLineTheMenuTheTooltipAndTheSound) {
    StatusPipeline p;
    const int sounds = p.desktop.ui.alertSounds;
    p.app->shell().report("Исправление отменено");
    EXPECT_EQ(p.desktop.process.errorLines.back(), "[Koravel] Исправление отменено");
    EXPECT_EQ(p.app->shell().infoItem()->title(), "Исправление отменено");
    EXPECT_EQ(p.item().currentToolTip,
              std::string("Koravel · EN · Ручное исправление") + kHint + "\nИсправление отменено");
    EXPECT_EQ(p.desktop.ui.alertSounds, sounds);
    p.app->shell().report("Не удалось отменить", true);
    EXPECT_EQ(p.desktop.ui.alertSounds, sounds + 1);
    // The next refresh drops the appended line; the menu keeps the message.
    p.app->shell().updateIndicator();
    EXPECT_EQ(p.item().currentToolTip, std::string("Koravel · EN · Ручное исправление") + kHint);
    EXPECT_EQ(p.app->shell().infoItem()->title(), "Не удалось отменить");
}

TEST(Indicator, ShowsLanguageAndTheFirstApplicableState) {
    struct Case {
        const char* name;
        std::function<void(Pipeline&)> arrange;
        std::string label;
        std::string text;
        std::string symbol;
    };
    const Case cases[] = {
        {"manual", nullptr, "EN", "Ручное исправление", "hand.point.up"},
        {"automatic in Russian",
         [](Pipeline& p) {
             p.app->pipeline().switches().setAutomatic(true);
             p.desktop.inputSources.setCurrent("com.apple.keylayout.Russian");
         },
         "RU", "Автоисправление включено", "bolt.circle.fill"},
        {"paused beats automatic",
         [](Pipeline& p) {
             p.app->pipeline().switches().setAutomatic(true);
             p.app->pipeline().switches().setPaused(true);
         },
         "EN", "Пауза", "pause.circle"},
        {"missing permission beats pause",
         [](Pipeline& p) {
             p.app->pipeline().switches().setPaused(true);
             p.desktop.keyboard.listenPermitted = false;
         },
         "EN", "Нужен доступ к тексту и клавиатуре", "exclamationmark.circle"},
        {"conflict beats everything",
         [](Pipeline& p) {
             p.app->pipeline().switches().setKeyboardConflict(true);
             p.desktop.accessibility.trusted = false;
         },
         "EN", "Конфликт: завершите Lang Switcher", "exclamationmark.circle"},
        {"no current input source",
         [](Pipeline& p) { p.desktop.inputSources.currentUnavailable = true; }, "—",
         "Ручное исправление", "hand.point.up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusPipeline p;
        if (c.arrange) c.arrange(p);
        p.app->shell().updateIndicator();
        EXPECT_EQ(p.item().title, "⇧⇧ " + c.label);
        EXPECT_EQ(p.item().symbolName, c.symbol);
        EXPECT_EQ(p.item().imageDescription, c.text);
        EXPECT_EQ(p.item().imagePosition, ImagePosition::imageLeading);
        EXPECT_EQ(p.item().currentToolTip, "Koravel · " + c.label + " · " + c.text + kHint);
        EXPECT_EQ(p.item().accessibilityLabel, "Koravel, " + c.label + ", " + c.text);
        EXPECT_EQ(p.app->shell().autoItem()->checked(), p.app->pipeline().switches().automatic());
    }
}

}  // namespace
}  // namespace koravel::testing
