#include <filesystem>

#include "main/app/app.h"
#include "main/settings/settings_model.h"
#include "main/updater/updater.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/posix_processes.h"
#include "platform/sim/sim_network.h"
#include "tests/pipeline/shell/shell_fixture.h"

namespace koravel::testing {
namespace {

const std::vector<std::string> kFullMenu = {
    "Исправление: выделение / последнее слово",
    "---",
    "Открыть Koravel…",
    "Автоисправление RU ↔ EN",
    "Пауза",
    "Исправить символ слева от курсора · Ctrl+Alt+.",
    "Отменить последнее исправление",
    "---",
    "Разрешить управление текстом…",
    "Подключить клавиатуру повторно",
    "Как пользоваться…",
    "Проверить обновления…",
    "Автоматически проверять обновления",
    "---",
    "Завершить Koravel",
};

TEST_F(ShellTest, FirstStartWithEmptyDefaults) {
    launch();

    // Row 1 already shows the monitor's greeting.
    std::vector<std::string> expected = kFullMenu;
    expected[0] = "Готово — Двойной Shift";
    EXPECT_EQ(menu().titles(), expected);
    EXPECT_FALSE(row("Автоисправление RU ↔ EN").checked());
    EXPECT_FALSE(row("Пауза").checked());
    EXPECT_FALSE(infoRow().enabled());
    EXPECT_FALSE(app->pipeline().switches().automatic());

    EXPECT_EQ(status().title, "⇧⇧ EN");
    EXPECT_EQ(status().symbolName, "hand.point.up");
    EXPECT_EQ(status().imageDescription, "Ручное исправление");
    EXPECT_EQ(status().imagePosition, ImagePosition::imageLeading);
    EXPECT_EQ(status().accessibilityLabel, "Koravel, EN, Ручное исправление");

    // The permission line, then the monitor's greeting; nothing is taken.
    const auto& lines = desktop.process.errorLines;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "accessibility=true inputMonitoring=true");
    EXPECT_EQ(lines.back(), "[Koravel] Готово — Двойной Shift");
    EXPECT_EQ(infoRow().title(), "Готово — Двойной Shift");
    EXPECT_EQ(status().currentToolTip,
              "Koravel · EN · Ручное исправление\nНажмите, чтобы открыть настройки и отмену\n"
              "Готово — Двойной Shift");

    // An ordinary start opens the settings in front.
    EXPECT_EQ(desktop.ui.settingsWindowsCreated, 1);
    EXPECT_EQ(desktop.ui.settingsWindowShown, 1);
    EXPECT_EQ(desktop.ui.activations, 1);
    EXPECT_TRUE(desktop.hotKeys.isRegistered(key::kPeriod, hotkey_modifier::kControlOption));
    EXPECT_FALSE(desktop.hotKeys.isRegistered(key::kSpace, hotkey_modifier::kControlOption));
    EXPECT_FALSE(desktop.hotKeys.isRegistered(key::kZ, hotkey_modifier::kControlOption));
}

TEST_F(ShellTest, PermissionLineNamesBothPermissions) {
    struct Case {
        bool trusted;
        bool listening;
        const char* line;
    };
    for (const Case& c : {Case{true, false, "accessibility=true inputMonitoring=false"},
                          Case{false, true, "accessibility=false inputMonitoring=true"},
                          Case{false, false, "accessibility=false inputMonitoring=false"}}) {
        SCOPED_TRACE(c.line);
        desktop.accessibility.trusted = c.trusted;
        desktop.keyboard.listenPermitted = c.listening;
        desktop.process.errorLines.clear();
        launch({"--background"});
        EXPECT_NE(
            std::find(desktop.process.errorLines.begin(), desktop.process.errorLines.end(), c.line),
            desktop.process.errorLines.end());
        EXPECT_EQ(status().symbolName, "exclamationmark.circle");
        EXPECT_EQ(status().imageDescription, "Нужен доступ к тексту и клавиатуре");
    }
}

TEST_F(ShellTest, UpdateItemsOnlyForTheExpectedBundleIdentifier) {
    struct Case {
        std::optional<std::string> bundle;
        bool updateItems;
    };
    for (const Case& c : {Case{"local.ardel.Koravel", true}, Case{"local.ardel.Koravel.dev", false},
                          Case{std::nullopt, false}}) {
        SCOPED_TRACE(c.bundle.value_or("(none)"));
        desktop.workspace.bundleIdentifier = c.bundle;
        int updatersMade = 0;
        make();
        app->shell().hooks().makeUpdater = [&] {
            ++updatersMade;
            // Made while the menu is being built: row 1 has its first title and
            // the menu is not attached yet.
            EXPECT_EQ(app->shell().infoItem()->title(), kFullMenu[0]);
            EXPECT_EQ(status().menu, nullptr);
            return std::shared_ptr<Updater>();
        };
        app->start();
        std::vector<std::string> titles = menu().titles();
        EXPECT_EQ(titles.size(), c.updateItems ? 15u : 13u);
        EXPECT_EQ(menu().find("Проверить обновления…") != nullptr, c.updateItems);
        EXPECT_EQ(menu().find("Автоматически проверять обновления") != nullptr, c.updateItems);
        EXPECT_EQ(titles.back(), "Завершить Koravel");
        // Otherwise the updater is never made during startup.
        EXPECT_EQ(updatersMade, c.updateItems ? 1 : 0);
    }
}

// The update rows drive a real updater whose network answers nothing.
class ShellUpdaterTest : public ShellTest {
  protected:
    sim::SimNetwork network;
    sim::SimWorker worker;
    PosixFileSystem files;
    PosixProcesses processes;

    void SetUp() override {
        make();
        app->shell().hooks().makeUpdater = [this] {
            return Updater::create({desktop.clock, desktop.ui, desktop.workspace,
                                    desktop.loginItems, desktop.defaults, network, worker, files,
                                    processes, [](double) {}});
        };
    }
};

TEST_F(ShellUpdaterTest, UpdateRowsFollowTheUpdater) {
    app->start();
    sim::SimMenuItem& check = row("Проверить обновления…");
    sim::SimMenuItem& automatic = row("Автоматически проверять обновления");
    EXPECT_TRUE(automatic.checked()) << "automatic checks are on by default";

    // start() was called: the first background check asks the feed 30 s later.
    desktop.runFor(29);
    EXPECT_TRUE(network.requests.empty());
    desktop.runFor(2);
    EXPECT_EQ(network.requests.size(), 1u);

    ASSERT_NE(app->shell().updater(), nullptr);
    ASSERT_TRUE(app->shell().updater()->onAvailable);
    app->shell().updater()->onAvailable("1.4.0");
    EXPECT_EQ(check.title(), "Доступно обновление 1.4.0…");

    EXPECT_TRUE(automatic.choose());
    EXPECT_FALSE(automatic.checked());
    EXPECT_EQ(desktop.defaults.boolValue("checkForUpdatesAutomatically"), false);
    EXPECT_TRUE(automatic.choose());
    EXPECT_TRUE(automatic.checked());

    // A manual check whose feed cannot be read says so in one alert (once the
    // check that switching on started has ended).
    desktop.runUntilIdle();
    desktop.ui.alerts.clear();
    EXPECT_TRUE(check.choose());
    desktop.runUntilIdle();
    ASSERT_EQ(desktop.ui.alerts.size(), 1u);
    EXPECT_EQ(desktop.ui.alerts[0].messageText,
              "Не удалось проверить обновления. Попробуйте позже.");
}

TEST_F(ShellUpdaterTest, PackageManagedInstallSaysSoAndNeverFetchesTheFeed) {
    // Even with the identifier that enables the updater, the package manager
    // brings the updates.
    desktop.workspace.bundleIdentifier = "local.ardel.Koravel";
    app->shell().hooks().updatesFromPackages = true;
    app->start();

    std::vector<std::string> expected = kFullMenu;
    expected.erase(expected.begin() + 11, expected.begin() + 13);
    expected.insert(expected.begin() + 11, "Обновления приходят с пакетами системы");
    std::vector<std::string> titles = menu().titles();
    titles[0] = expected[0];  // row 1 shows the latest message
    EXPECT_EQ(titles, expected);
    EXPECT_FALSE(row("Обновления приходят с пакетами системы").enabled());

    // The commands behind the usual rows do nothing either.
    app->shell().checkUpdates();
    app->shell().toggleUpdateChecks();
    desktop.runFor(7 * 3600);
    EXPECT_TRUE(network.requests.empty());
    EXPECT_EQ(app->shell().updater(), nullptr);
    EXPECT_TRUE(desktop.ui.alerts.empty());
    EXPECT_FALSE(desktop.defaults.boolValue("checkForUpdatesAutomatically").has_value());
}

TEST_F(ShellTest, StartupArgumentsChooseAcceptanceOrSettings) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool loginItem;
        // The acceptance run made: absent for none, else its target.
        std::optional<std::optional<std::string>> acceptance;
        bool settings;
    };
    const std::vector<Case> cases = {
        {"ordinary start", {}, false, std::nullopt, true},
        {"background", {"--background"}, false, std::nullopt, false},
        {"login item", {}, true, std::nullopt, false},
        {"native run", {"--native-acceptance"}, false, std::optional<std::string>(), false},
        {"compatibility run",
         {"--compatibility-acceptance=com.apple.Notes"},
         false,
         std::optional<std::string>("com.apple.Notes"),
         false},
        {"empty compatibility target wins over native",
         {"--native-acceptance", "--compatibility-acceptance="},
         false,
         std::optional<std::string>(""),
         false},
        {"background does not stop an acceptance run",
         {"--background", "--native-acceptance"},
         false,
         std::optional<std::string>(),
         false},
        {"the first compatibility argument counts",
         {"--compatibility-acceptance=a", "--compatibility-acceptance=b"},
         false,
         std::optional<std::string>("a"),
         false},
        {"switches match whole arguments",
         {"--native-acceptance=1", "--background-x"},
         false,
         std::nullopt,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        acceptance = {};
        desktop.ui.settingsWindowShown = 0;
        desktop.workspace.loginItemLaunch = c.loginItem;
        launch(c.arguments);
        EXPECT_EQ(desktop.ui.settingsWindowShown, c.settings ? 1 : 0);
        if (!c.acceptance) {
            EXPECT_TRUE(acceptance.made.empty());
            EXPECT_EQ(app->shell().acceptance(), nullptr);
            continue;
        }
        ASSERT_EQ(acceptance.made.size(), 1u);
        EXPECT_EQ(acceptance.made[0], *c.acceptance);
        // Started half a second later, once.
        desktop.runFor(0.45);
        EXPECT_EQ(acceptance.started, 0);
        desktop.runFor(0.1);
        EXPECT_EQ(acceptance.started, 1);
        desktop.runFor(2);
        EXPECT_EQ(acceptance.started, 1);
    }
}

TEST_F(ShellTest, CompatibilityPrefixIsSeenInElementZero) {
    desktop.process.args = {"--compatibility-acceptance=org.example"};
    make().start();
    ASSERT_EQ(acceptance.made.size(), 1u);
    EXPECT_EQ(acceptance.made[0], std::optional<std::string>("org.example"));
}

TEST_F(ShellTest, LoginItemStartStaysSilentUntilReopened) {
    desktop.workspace.loginItemLaunch = true;
    launch();
    EXPECT_EQ(desktop.ui.settingsWindowsCreated, 0);
    EXPECT_EQ(desktop.ui.activations, 0);

    EXPECT_TRUE(app->reopen(false));
    EXPECT_TRUE(app->reopen(true));
    // One window, shown on each request, the program brought to the front.
    EXPECT_EQ(desktop.ui.settingsWindowsCreated, 1);
    EXPECT_EQ(desktop.ui.settingsWindowShown, 2);
    EXPECT_EQ(desktop.ui.activations, 2);
    ASSERT_NE(app->shell().settingsModel(), nullptr);

    EXPECT_TRUE(row("Открыть Koravel…").choose());
    EXPECT_EQ(desktop.ui.settingsWindowsCreated, 1);
    EXPECT_EQ(desktop.ui.settingsWindowShown, 3);
}

// A key taken at startup is told where the user sees it: once each in the
// settings window and as a desktop notification, not only in the menu.
TEST_F(ShellTest, TakenHotKeysFallBackPersistently) {
    struct Case {
        const char* name;
        std::vector<int64_t> taken;  // Control+Option chords other programs hold
        bool storedSpace;            // the user chose Control+Option+Space
        bool storedUndo;             // the user enabled Control+Option+Z
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"all free", {}, true, true, {}},
        {"period",
         {key::kPeriod},
         true,
         true,
         {"Ctrl+Alt+. занято: исправление символа доступно в меню"}},
        {"space",
         {key::kSpace},
         true,
         false,
         {"Горячая клавиша занята — используйте двойной Shift"}},
        {"space not wanted", {key::kSpace}, false, false, {}},
        {"z", {key::kZ}, false, true, {"Клавиша отмены занята — отмена доступна в меню"}},
        {"all three, in registration order",
         {key::kZ, key::kSpace, key::kPeriod},
         true,
         true,
         {"Ctrl+Alt+. занято: исправление символа доступно в меню",
          "Горячая клавиша занята — используйте двойной Shift",
          "Клавиша отмены занята — отмена доступна в меню"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimDesktop fresh;
        Platform services = fresh.platform();
        for (int64_t code : c.taken)
            fresh.hotKeys.takeByOtherProgram(code, hotkey_modifier::kControlOption);
        ShortcutPreferences stored(fresh.defaults);
        stored.setCorrection(c.storedSpace ? CorrectionShortcut::controlOptionSpace
                                           : CorrectionShortcut::doubleShift);
        stored.setKeyboardUndo(c.storedUndo);

        auto taken = [&](const std::vector<std::string>& lines) {
            std::vector<std::string> result;
            for (const std::string& line : lines) {
                if (line.find("занят") != std::string::npos) result.push_back(line.substr(10));
            }
            return result;
        };
        {
            App first(services);
            first.start();
            EXPECT_EQ(taken(fresh.process.errorLines), c.messages);
            std::vector<std::string> notified;
            for (const auto& posted : fresh.notifications.posted) {
                EXPECT_EQ(posted.title, "Koravel");
                notified.push_back(posted.body);
            }
            EXPECT_EQ(notified, c.messages);
            EXPECT_EQ(first.shell().notices(), c.messages);
            EXPECT_EQ(fresh.ui.alertSounds, int(c.messages.size())) << "each is a failure";
            ASSERT_NE(first.shell().settingsModel(), nullptr) << "the window opens at startup";
            EXPECT_EQ(first.shell().settingsModel()->notices(), c.messages);
            const bool spaceLost =
                c.storedSpace && std::count(c.taken.begin(), c.taken.end(), key::kSpace);
            const bool undoLost =
                c.storedUndo && std::count(c.taken.begin(), c.taken.end(), key::kZ);
            EXPECT_EQ(stored.correction() == CorrectionShortcut::controlOptionSpace,
                      c.storedSpace && !spaceLost);
            EXPECT_EQ(stored.keyboardUndo(), c.storedUndo && !undoLost);
            EXPECT_EQ(first.shell().shortcuts().correctionRegistered(),
                      c.storedSpace && !spaceLost);
            EXPECT_EQ(first.shell().shortcuts().undoRegistered(), c.storedUndo && !undoLost);
        }
        // The next start does not fail again on the two that fell back.
        fresh.process.errorLines.clear();
        fresh.notifications.posted.clear();
        App second(services);
        second.start();
        std::vector<std::string> again = taken(fresh.process.errorLines);
        const bool periodTaken = std::count(c.taken.begin(), c.taken.end(), key::kPeriod) > 0;
        EXPECT_EQ(again.size(), periodTaken ? 1u : 0u);
        EXPECT_EQ(fresh.notifications.posted.size(), periodTaken ? 1u : 0u);
    }
}

TEST_F(ShellTest, DiagnosticsOnlyForExactlyOne) {
    struct Case {
        std::optional<std::string> value;
        bool on;
    };
    for (const Case& c :
         {Case{"1", true}, Case{"11", false}, Case{"10", false}, Case{"true", false},
          Case{"", false}, Case{" 1", false}, Case{std::nullopt, false}}) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        desktop.process.environment.clear();
        if (c.value) desktop.process.environment["KORAVEL_DIAGNOSTICS"] = *c.value;
        EXPECT_EQ(make().pipeline().monitor().diagnostics(), c.on);
    }
}

TEST_F(ShellTest, UpdateHandShakeRunsAfterTheMonitorStarts) {
    launch({"--background", "--updated-from", "/Applications/.koravel-update-x", "login"});
    ASSERT_EQ(finishCalls.size(), 1u);
    EXPECT_EQ(finishCalls[0].bundleID, "local.ardel.Koravel");
    EXPECT_EQ(finishCalls[0].arguments, desktop.process.args);
    // connect() had reported before the hand-shake was made.
    ASSERT_GE(finishCalls[0].errorLinesBefore, 1u);
    EXPECT_EQ(desktop.process.errorLines[finishCalls[0].errorLinesBefore - 1],
              "[Koravel] Готово — Двойной Shift");
    EXPECT_EQ(desktop.keyboard.tapThreadName(), "Koravel keyboard monitor");
}

TEST_F(ShellTest, NoStatusBarStillStarts) {
    desktop.ui.statusBarAvailable = false;
    launch({"--background"});
    EXPECT_EQ(app->shell().statusItem(), nullptr);
    ASSERT_NE(app->shell().infoItem(), nullptr);
    EXPECT_EQ(app->shell().infoItem()->title(), "Готово — Двойной Shift");
    EXPECT_EQ(desktop.keyboard.liveTaps(), 1u);
}

}  // namespace
}  // namespace koravel::testing
