// The status channel and the status indicator.

#include <gtest/gtest.h>

#include "tests/support/pipeline.h"

namespace koravel::testing {
namespace {

constexpr const char* kHint = "\nНажмите, чтобы открыть настройки и отмену";

struct StatusPipeline : Pipeline {
    StatusPipeline() {
        start();
        app->status = desktop.ui.createStatusItem();
        menu = desktop.ui.createMenu();
        app->info = menu->addItem("Исправление: выделение / последнее слово", nullptr);
        app->autoItem = menu->addItem("Автоисправление RU ↔ EN", [] {});
    }
    sim::SimStatusItem& item() const { return *desktop.ui.statusItem(); }
    std::shared_ptr<Menu> menu;
};

TEST(Report, WritesTheLineTheMenuTheTooltipAndTheSound) {
    StatusPipeline p;
    const int sounds = p.desktop.ui.alertSounds;
    p.app->report("Исправление отменено");
    EXPECT_EQ(p.desktop.process.errorLines.back(), "[Koravel] Исправление отменено");
    EXPECT_EQ(p.app->info->title(), "Исправление отменено");
    EXPECT_EQ(p.item().currentToolTip,
              std::string("Koravel · EN · Ручное исправление") + kHint + "\nИсправление отменено");
    EXPECT_EQ(p.desktop.ui.alertSounds, sounds);
    p.app->report("Не удалось отменить", true);
    EXPECT_EQ(p.desktop.ui.alertSounds, sounds + 1);
    // The next refresh drops the appended line; the menu keeps the message.
    p.app->updateIndicator();
    EXPECT_EQ(p.item().currentToolTip, std::string("Koravel · EN · Ручное исправление") + kHint);
    EXPECT_EQ(p.app->info->title(), "Не удалось отменить");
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
             p.app->autoEnabled = true;
             p.desktop.inputSources.setCurrent("com.apple.keylayout.Russian");
         },
         "RU", "Автоисправление включено", "bolt.circle.fill"},
        {"paused beats automatic",
         [](Pipeline& p) {
             p.app->autoEnabled = true;
             p.app->paused = true;
         },
         "EN", "Пауза", "pause.circle"},
        {"missing permission beats pause",
         [](Pipeline& p) {
             p.app->paused = true;
             p.desktop.keyboard.listenPermitted = false;
         },
         "EN", "Нужны разрешения macOS", "exclamationmark.circle"},
        {"conflict beats everything",
         [](Pipeline& p) {
             p.app->keyboardConflict = true;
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
        p.app->updateIndicator();
        EXPECT_EQ(p.item().title, "⇧⇧ " + c.label);
        EXPECT_EQ(p.item().symbolName, c.symbol);
        EXPECT_EQ(p.item().imageDescription, c.text);
        EXPECT_EQ(p.item().imagePosition, ImagePosition::imageLeading);
        EXPECT_EQ(p.item().currentToolTip, "Koravel · " + c.label + " · " + c.text + kHint);
        EXPECT_EQ(p.item().accessibilityLabel, "Koravel, " + c.label + ", " + c.text);
        EXPECT_EQ(p.app->autoItem->checked(), p.app->autoEnabled);
    }
}

}  // namespace
}  // namespace koravel::testing
