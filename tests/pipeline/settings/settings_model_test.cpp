#include "main/settings/settings_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "main/app/app.h"
#include "platform/sim/sim_desktop.h"

namespace koravel::testing {
namespace {

using Property = SettingsModel::Property;

const char* const kSpaceTaken =
    "Ctrl+Alt+Пробел занят другой программой. Выберите другое сочетание или освободите его.";
const char* const kUndoTaken =
    "Ctrl+Alt+Z занят другой программой. Отмена остаётся доступной в меню Koravel.";

// A launched App in the background and a model over it that records every
// notification.
class SettingsModelTest : public ::testing::Test {
  protected:
    sim::SimDesktop desktop;
    Platform platform = desktop.platform();
    std::unique_ptr<App> app;
    std::unique_ptr<SettingsModel> model;
    std::vector<Property> notified;
    Subscription observation;

    void SetUp() override { start(); }

    void start() {
        desktop.process.args = {"/Applications/Koravel.app/Contents/MacOS/Koravel", "--background"};
        app = std::make_unique<App>(platform);
        app->start();
        desktop.runUntilIdle();
        model = std::make_unique<SettingsModel>(app->shell());
        model->setShown(true);  // the window is on screen
        observation = model->observe([this](Property property) { notified.push_back(property); });
    }

    size_t reportCount() const {
        size_t count = 0;
        for (const std::string& line : desktop.process.errorLines)
            count += line.starts_with("[Koravel] ");
        return count;
    }
};

TEST_F(SettingsModelTest, RefreshAssignsEveryPropertyInOrderEvenWhenUnchanged) {
    const std::vector<Property> order = {
        Property::automatic,
        Property::paused,
        Property::accessibility,
        Property::monitoring,
        Property::appModes,
        Property::ignoredWords,
        Property::knownWords,
        Property::launchAtLogin,
        Property::loginNeedsApproval,
        Property::correctionShortcut,
        Property::keyboardUndo,
        Property::toggleKey,
        Property::notices,
    };
    model->refresh();
    EXPECT_EQ(notified, order);
    notified.clear();
    // The timer re-reads once a second.
    desktop.runFor(1.01);
    EXPECT_EQ(notified, order);
    notified.clear();
    desktop.runFor(2.0);
    EXPECT_EQ(notified.size(), 2 * order.size());
}

TEST_F(SettingsModelTest, MirrorsTheApplicationAndTheSystem) {
    EXPECT_FALSE(model->automatic());
    EXPECT_TRUE(model->accessibility());
    EXPECT_EQ(model->correctionShortcut(), CorrectionShortcut::doubleShift);

    app->shell().toggleAuto();
    app->shell().togglePause();
    app->pipeline().preferences().setMode(AppCorrectionMode::manual, "com.apple.Notes");
    app->pipeline().preferences().addIgnoredWord(u"Koravel");
    app->pipeline().preferences().addKnownWord(u"ghbdtn");
    desktop.accessibility.trusted = false;
    desktop.keyboard.listenPermitted = false;
    desktop.loginItems.currentStatus = LoginItemStatus::requiresApproval;
    app->pipeline().shortcutPreferences().setKeyboardUndo(true);
    app->pipeline().shortcutPreferences().setToggleKey(LayoutToggleKey::controlShift);
    // Nothing moves before the next tick; then everything does.
    EXPECT_FALSE(model->automatic());
    desktop.runFor(1.01);
    EXPECT_TRUE(model->automatic());
    EXPECT_TRUE(model->paused());
    EXPECT_FALSE(model->accessibility());
    EXPECT_FALSE(model->monitoring());
    EXPECT_EQ(model->appModes(), (AppModes{{"com.apple.Notes", AppCorrectionMode::manual}}));
    EXPECT_EQ(model->ignoredWords(), std::vector<std::u16string>{u"koravel"});
    EXPECT_EQ(model->knownWords(), (KnownWords{{u"ghbdtn", "en"}}));
    EXPECT_FALSE(model->launchAtLogin());
    EXPECT_TRUE(model->loginNeedsApproval());
    EXPECT_TRUE(model->keyboardUndo());
    EXPECT_EQ(model->toggleKey(), LayoutToggleKey::controlShift);
}

TEST_F(SettingsModelTest, TheToggleKeyGoesToTheStoreTheInputMethodReads) {
    EXPECT_EQ(model->toggleKey(), LayoutToggleKey::altShift);
    model->setToggleKey(LayoutToggleKey::none);
    EXPECT_EQ(model->toggleKey(), LayoutToggleKey::none);
    EXPECT_EQ(platform.defaults.stringValue("toggleKey.v1"), "none");
    EXPECT_NE(std::find(notified.begin(), notified.end(), Property::toggleKey), notified.end());
}

TEST_F(SettingsModelTest, SwitchesToggleOnlyWhenTheyDiffer) {
    struct Case {
        const char* name;
        bool automaticOn;  // the application's state before
        bool requested;
        bool toggles;
    };
    for (const Case& c : {Case{"automatic already on", true, true, false},
                          Case{"automatic already off", false, false, false},
                          Case{"switch automatic on", false, true, true},
                          Case{"switch automatic off", true, false, true}}) {
        SCOPED_TRACE(c.name);
        if (app->pipeline().switches().automatic() != c.automaticOn) app->shell().toggleAuto();
        const size_t reports = reportCount();
        const int64_t generation = app->pipeline().scheduling().generation();
        const std::string indicator = desktop.ui.statusItem()->imageDescription;
        model->setAutomatic(c.requested);
        EXPECT_EQ(app->pipeline().switches().automatic(), c.requested);
        EXPECT_EQ(model->automatic(), c.requested);
        EXPECT_EQ(reportCount(), reports + (c.toggles ? 1 : 0));
        EXPECT_EQ(app->pipeline().scheduling().generation(), generation + (c.toggles ? 1 : 0));
        if (!c.toggles) {
            EXPECT_EQ(desktop.ui.statusItem()->imageDescription, indicator);
        }
    }
    const int64_t generation = app->pipeline().scheduling().generation();
    model->setPaused(false);
    EXPECT_EQ(app->pipeline().scheduling().generation(), generation);
    model->setPaused(true);
    EXPECT_TRUE(app->pipeline().switches().paused());
    EXPECT_TRUE(model->paused());
    EXPECT_EQ(desktop.ui.statusItem()->imageDescription, "Пауза");
    model->setPaused(true);
    EXPECT_EQ(app->pipeline().scheduling().generation(), generation + 1);
}

TEST_F(SettingsModelTest, TakenChordKeepsTheStoredShortcutAndSaysSo) {
    desktop.hotKeys.takeByOtherProgram(key::kSpace, hotkey_modifier::kControlOption);
    const int64_t generation = app->pipeline().scheduling().generation();
    model->setShortcut(CorrectionShortcut::controlOptionSpace);
    EXPECT_EQ(model->correctionShortcut(), CorrectionShortcut::doubleShift);
    EXPECT_EQ(app->pipeline().shortcutPreferences().correction(), CorrectionShortcut::doubleShift);
    EXPECT_EQ(model->shortcutError(), kSpaceTaken);
    EXPECT_EQ(app->pipeline().scheduling().generation(), generation);
    // The message outlives refreshes and goes with the next success, whichever.
    desktop.runFor(2.0);
    EXPECT_EQ(model->shortcutError(), kSpaceTaken);
    model->setKeyboardUndo(true);
    EXPECT_EQ(model->shortcutError(), "");
    EXPECT_TRUE(model->keyboardUndo());
    EXPECT_TRUE(desktop.hotKeys.isRegistered(key::kZ, hotkey_modifier::kControlOption));
}

TEST_F(SettingsModelTest, FreeChordIsRegisteredStoredAndVoidsPendingWork) {
    const int64_t generation = app->pipeline().scheduling().generation();
    model->setShortcut(CorrectionShortcut::controlOptionSpace);
    EXPECT_EQ(model->correctionShortcut(), CorrectionShortcut::controlOptionSpace);
    EXPECT_EQ(desktop.defaults.stringValue("correctionShortcut.v1"), "controlOptionSpace");
    EXPECT_TRUE(desktop.hotKeys.isRegistered(key::kSpace, hotkey_modifier::kControlOption));
    EXPECT_EQ(app->pipeline().scheduling().generation(), generation + 1);

    model->setShortcut(CorrectionShortcut::doubleShift);
    EXPECT_FALSE(desktop.hotKeys.isRegistered(key::kSpace, hotkey_modifier::kControlOption));
    EXPECT_EQ(model->correctionShortcut(), CorrectionShortcut::doubleShift);
}

TEST_F(SettingsModelTest, TakenUndoChordLeavesTheStoredChoice) {
    desktop.hotKeys.takeByOtherProgram(key::kZ, hotkey_modifier::kControlOption);
    model->setKeyboardUndo(true);
    EXPECT_FALSE(model->keyboardUndo());
    EXPECT_EQ(desktop.defaults.boolValue("keyboardUndo.v1").value_or(false), false);
    EXPECT_EQ(model->shortcutError(), kUndoTaken);
    model->setShortcut(CorrectionShortcut::controlOptionSpace);
    EXPECT_EQ(model->shortcutError(), "") << "a success of the other setter clears it";
}

TEST_F(SettingsModelTest, ModesAndWords) {
    app->pipeline().preferences().setMode(AppCorrectionMode::disabled, "com.apple.Notes");
    model->refresh();
    ASSERT_EQ(model->appModes().count("com.apple.Notes"), 1u);

    struct Case {
        const char* raw;
        std::optional<AppCorrectionMode> mode;  // absent: no explicit mode
    };
    for (const Case& c :
         {Case{"manual", AppCorrectionMode::manual}, Case{"default", std::nullopt},
          Case{"automatic", AppCorrectionMode::automatic}, Case{"Manual", std::nullopt}}) {
        SCOPED_TRACE(c.raw);
        const int64_t generation = app->pipeline().scheduling().generation();
        model->setMode(c.raw, "com.apple.Notes");
        auto found = model->appModes().find("com.apple.Notes");
        EXPECT_EQ(found == model->appModes().end() ? std::nullopt : std::optional(found->second),
                  c.mode);
        EXPECT_EQ(app->pipeline().scheduling().generation(), generation + 1);
    }

    EXPECT_FALSE(model->addWord(u"two words"));
    EXPECT_TRUE(model->ignoredWords().empty());
    EXPECT_TRUE(model->addWord(u"Koravel"));
    EXPECT_EQ(model->ignoredWords(), std::vector<std::u16string>{u"koravel"});
    model->removeWord(u"koravel");
    EXPECT_TRUE(model->ignoredWords().empty());

    EXPECT_FALSE(model->addKnownWord(u"mixedсмесь"));
    EXPECT_TRUE(model->knownWords().empty());
    EXPECT_TRUE(model->addKnownWord(u"Привет"));
    EXPECT_EQ(model->knownWords(), (KnownWords{{u"привет", "ru"}}));
    model->removeKnownWord(u"привет");
    EXPECT_TRUE(model->knownWords().empty());
}

TEST_F(SettingsModelTest, LoginItemShowsTheSystemsState) {
    struct Case {
        const char* name;
        bool on;
        bool approvalRequired;
        bool fails;
        bool launchAtLogin;
        bool needsApproval;
    };
    const std::vector<Case> cases = {
        {"register", true, false, false, true, false},
        {"register, approval pending", true, true, false, false, true},
        {"register fails", true, false, true, false, false},
        {"unregister", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.loginItems.currentStatus = LoginItemStatus::notRegistered;
        desktop.loginItems.approvalRequired = c.approvalRequired;
        desktop.loginItems.registerFails = c.fails;
        desktop.loginItems.unregisterFails = c.fails;
        desktop.ui.alerts.clear();
        model->setLogin(c.on);
        EXPECT_EQ(model->launchAtLogin(), c.launchAtLogin);
        EXPECT_EQ(model->loginNeedsApproval(), c.needsApproval);
        if (c.fails) {
            ASSERT_EQ(desktop.ui.alerts.size(), 1u);
            EXPECT_EQ(desktop.ui.alerts[0].messageText, "Не удалось изменить автозапуск");
            EXPECT_EQ(desktop.ui.alerts[0].informativeText,
                      "Проверьте, что в папку автозапуска ~/.config/autostart можно записывать.");
        } else {
            EXPECT_TRUE(desktop.ui.alerts.empty());
        }
    }
}

TEST_F(SettingsModelTest, OpensTheInputMonitoringPane) {
    notified.clear();
    model->openMonitoring();
    ASSERT_EQ(desktop.workspace.openedURLs.size(), 1u);
    EXPECT_EQ(desktop.workspace.openedURLs[0],
              "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent");
    EXPECT_TRUE(notified.empty()) << "no refresh";
}

TEST_F(SettingsModelTest, WithoutTheApplicationNothingHappens) {
    model->setShortcut(CorrectionShortcut::controlOptionSpace);
    desktop.hotKeys.takeByOtherProgram(key::kZ, hotkey_modifier::kControlOption);
    model->setKeyboardUndo(true);
    ASSERT_EQ(model->shortcutError(), kUndoTaken);
    app.reset();
    notified.clear();

    model->refresh();
    model->setAutomatic(true);
    model->setMode("manual", "com.apple.Notes");
    model->setLogin(true);
    model->openMonitoring();
    EXPECT_FALSE(model->addWord(u"word"));
    EXPECT_FALSE(model->addKnownWord(u"word"));
    model->setShortcut(CorrectionShortcut::doubleShift);
    desktop.runFor(3.0);
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(model->correctionShortcut(), CorrectionShortcut::controlOptionSpace);
    EXPECT_EQ(model->shortcutError(), kUndoTaken);
    EXPECT_EQ(desktop.loginItems.registerCalls, 0);
    EXPECT_TRUE(desktop.workspace.openedURLs.empty());
}

TEST_F(SettingsModelTest, TimerDoesNotOutliveTheModel) {
    observation = Subscription();
    model.reset();
    // A tick after destruction would touch freed memory (the sanitizer build
    // catches it); the application goes on.
    desktop.accessibility.setTrusted(false);
    desktop.runFor(3.0);
    EXPECT_EQ(desktop.ui.statusItem()->imageDescription, "Нужен доступ к тексту и клавиатуре");
}

TEST_F(SettingsModelTest, FollowsTheSystemOnlyWhileTheWindowIsShown) {
    model.reset();
    desktop.runFor(1.5);  // startup's reports leave the tool tip
    ASSERT_EQ(desktop.clock.pendingMainWork(), 0u);
    app->shell().showSettings();
    ASSERT_NE(app->shell().settingsModel(), nullptr);
    SettingsModel& windowModel = *app->shell().settingsModel();
    desktop.accessibility.trusted = false;
    desktop.runFor(1.01);
    EXPECT_FALSE(windowModel.accessibility());

    // Closed, the window's model stays but nothing ticks for it.
    desktop.ui.closeSettingsWindow();
    desktop.accessibility.trusted = true;
    desktop.runFor(1.01);  // a cancelled timer leaves the queue when it falls due
    EXPECT_EQ(desktop.clock.pendingMainWork(), 0u);
    desktop.keyboard.listenPermitted = false;
    desktop.runFor(3.0);
    EXPECT_FALSE(windowModel.accessibility());

    // Shown again, it reads everything at once.
    app->shell().showSettings();
    EXPECT_TRUE(windowModel.accessibility());
    EXPECT_FALSE(windowModel.monitoring());
    desktop.keyboard.listenPermitted = true;
    desktop.runFor(1.01);
    EXPECT_TRUE(windowModel.monitoring());
}

TEST_F(SettingsModelTest, AModelNotShownDoesNotTick) {
    observation = Subscription();
    model = std::make_unique<SettingsModel>(app->shell());
    observation = model->observe([this](Property property) { notified.push_back(property); });
    desktop.runFor(3.0);
    EXPECT_TRUE(notified.empty());
    model->setShown(true);
    EXPECT_FALSE(notified.empty()) << "shown, it reads everything at once";
    notified.clear();
    model->setShown(true);
    EXPECT_TRUE(notified.empty()) << "shown twice, it does not read twice";
}

}  // namespace
}  // namespace koravel::testing
