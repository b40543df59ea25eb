// Startup: the status item, observers, the menu, the hot keys, the keyboard
// monitor, the update hand-shake, then the acceptance run or the settings
// window.

#include <algorithm>

#include "main/app/app.h"
#include "main/app/shell_texts.h"
#include "main/updater/mac_updater.h"
#include "main/updater/update_release.h"

namespace koravel {

namespace {

std::string text(std::string_view value) {
    return std::string(value);
}

}  // namespace

void App::applicationDidFinishLaunching() {
    status = userInterface_.createStatusItem();
    std::weak_ptr<App> self = weak();
    inputSourceObserver_ = inputSources_.observeChanges([self] {
        if (auto app = self.lock()) app->updateIndicator();
    });
    updateIndicator();

    std::shared_ptr<Menu> menu = userInterface_.createMenu();
    info = menu->addItem(text(shell::kInfoTitle), {});
    menu->addSeparator();
    item(text(shell::kOpenTitle), &App::showSettings, *menu);
    autoItem = item(text(shell::kAutoTitle), &App::toggleAuto, *menu);
    autoItem->setChecked(autoEnabled);
    pauseItem = item(text(shell::kPauseTitle), &App::togglePause, *menu);
    pauseItem->setChecked(false);
    item(text(shell::kCharacterTitle), &App::correctCharacter, *menu);
    item(text(shell::kUndoTitle), &App::undo, *menu);
    menu->addSeparator();
    item(text(shell::kPermissionsTitle), &App::permissions, *menu);
    item(text(shell::kReconnectTitle), &App::connect, *menu);
    item(text(shell::kHelpTitle), &App::help, *menu);
    if (workspace_.mainBundleIdentifier() == UpdateRelease::bundleID) {
        checkUpdateItem = item(text(shell::kCheckUpdatesTitle), &App::checkUpdates, *menu);
        automaticUpdateItem =
            item(text(shell::kAutomaticUpdatesTitle), &App::toggleUpdateChecks, *menu);
        if (MacUpdater* updates = updater()) {
            automaticUpdateItem->setChecked(updates->automatic());
            updates->onAvailable = [self](const std::string& version) {
                auto app = self.lock();
                if (app && app->checkUpdateItem) {
                    app->checkUpdateItem->setTitle("Доступно обновление " + version + "…");
                }
            };
            updates->start();
        }
    }
    menu->addSeparator();
    item(text(shell::kQuitTitle), &App::quit, *menu);
    if (status) status->setMenu(menu);

    auto conflictCheck = [self](const RunningApplication&) {
        if (auto app = self.lock()) app->checkKeyboardConflict();
    };
    launchObserver_ = workspace_.observeLaunches(conflictCheck);
    terminationObserver_ = workspace_.observeTerminations(conflictCheck);
    checkKeyboardConflict();

    // The indicator follows events (the input source, the applications, the
    // permission, the user's commands) instead of a timer, so that an idle
    // program is never woken.
    trustObserver_ = accessibility_.observeTrust([self] {
        if (auto app = self.lock()) app->updateIndicator();
    });

    shortcuts.perform = [self](uint32_t identifier) {
        if (auto app = self.lock()) app->performHotKey(identifier);
    };
    if (!shortcuts.setCharacterCorrection()) report(shell::kCharacterKeyTaken);
    if (!shortcuts.setCorrection(shortcutPreferences.correction())) {
        shortcutPreferences.setCorrection(CorrectionShortcut::doubleShift);
        report(shell::kCorrectionKeyTaken);
    }
    if (!shortcuts.setUndo(shortcutPreferences.keyboardUndo())) {
        shortcutPreferences.setKeyboardUndo(false);
        report(shell::kUndoKeyTaken);
    }

    const bool trusted = accessibility_.isTrusted();
    const bool listening = keyboard_.mayListen();
    process_.writeErrorLine(std::string("accessibility=") + (trusted ? "true" : "false") +
                            " inputMonitoring=" + (listening ? "true" : "false"));

    connect();

    const std::vector<std::string> arguments = process_.arguments();
    if (hooks.finishUpdate) hooks.finishUpdate(arguments, UpdateRelease::bundleID);

    std::optional<std::optional<std::string>> target;
    auto compatibility = std::find_if(arguments.begin(), arguments.end(), [](const auto& a) {
        return a.starts_with(shell::kCompatibilityAcceptancePrefix);
    });
    if (compatibility != arguments.end()) {
        target = compatibility->substr(shell::kCompatibilityAcceptancePrefix.size());
    } else if (std::find(arguments.begin(), arguments.end(), shell::kNativeAcceptanceArgument) !=
               arguments.end()) {
        target = std::optional<std::string>();
    }
    if (target) {
        if (hooks.makeAcceptance) acceptance = hooks.makeAcceptance(*this, *target);
        later(0.5, [this] {
            if (acceptance) acceptance->start();
        });
        return;
    }
    if (std::find(arguments.begin(), arguments.end(), shell::kBackgroundArgument) !=
        arguments.end()) {
        return;
    }
    if (workspace_.launchedAsLoginItem()) return;
    showSettings();
}

bool App::applicationShouldHandleReopen(bool) {
    showSettings();
    return true;
}

std::shared_ptr<MenuItem> App::item(const std::string& title, void (App::*action)(), Menu& menu) {
    return menu.addItem(title, [self = weak(), action] {
        if (auto app = self.lock()) (app.get()->*action)();
    });
}

MacUpdater* App::updater() {
    if (!updater_ && hooks.makeUpdater) updater_ = hooks.makeUpdater();
    return updater_.get();
}

}  // namespace koravel
