// Startup: the status item, observers, the menu, the hot keys, the keyboard
// monitor, the update hand-shake, then the acceptance run or the settings
// window.

#include <algorithm>

#include "main/app/shell.h"
#include "main/app/shell_texts.h"
#include "main/base/platform_words.h"
#include "main/updater/update_release.h"
#include "main/updater/updater.h"

namespace koravel {

namespace {

std::string text(std::string_view value) {
    return std::string(value);
}

}  // namespace

void Shell::start() {
    status_ = platform_.userInterface.createStatusItem();
    std::weak_ptr<Shell> self = weak();
    inputSourceObserver_ = platform_.inputSources.observeChanges([self] {
        if (auto shell = self.lock()) shell->updateIndicator();
    });
    updateIndicator();

    makeMenu();

    auto conflictCheck = [self](const RunningApplication&) {
        if (auto shell = self.lock()) shell->checkKeyboardConflict();
    };
    launchObserver_ = platform_.workspace.observeLaunches(conflictCheck);
    terminationObserver_ = platform_.workspace.observeTerminations(conflictCheck);
    checkKeyboardConflict();

    // The indicator follows events (the input source, the applications, the
    // permission, the user's commands) instead of a timer, so that an idle
    // program is never woken.
    trustObserver_ = platform_.accessibility.observeTrust([self] {
        if (auto shell = self.lock()) shell->updateIndicator();
    });

    registerHotKeys();

    const bool trusted = platform_.accessibility.isTrusted();
    const bool listening = platform_.keyboard.mayListen();
    platform_.process.writeErrorLine(std::string("accessibility=") + (trusted ? "true" : "false") +
                                     " inputMonitoring=" + (listening ? "true" : "false"));

    pipeline_.connect();

    startAcceptanceOrSettings();
}

void Shell::makeMenu() {
    std::weak_ptr<Shell> self = weak();
    std::shared_ptr<Menu> menu = platform_.userInterface.createMenu();
    info_ = menu->addItem(text(shell::kInfoTitle), {});
    menu->addSeparator();
    item(text(shell::kOpenTitle), &Shell::showSettings, *menu);
    autoItem_ = item(text(shell::kAutoTitle), &Shell::toggleAuto, *menu);
    autoItem_->setChecked(pipeline_.switches().automatic());
    pauseItem_ = item(text(shell::kPauseTitle), &Shell::togglePause, *menu);
    pauseItem_->setChecked(false);
    item(text(shell::kCharacterTitle) + text(kWords.characterChord),
         &CorrectionPipeline::correctCharacter, *menu);
    item(text(shell::kUndoTitle), &CorrectionPipeline::undo, *menu);
    menu->addSeparator();
    item(text(shell::kPermissionsTitle), &Shell::permissions, *menu);
    item(text(shell::kReconnectTitle), &CorrectionPipeline::connect, *menu);
    item(text(shell::kHelpTitle), &Shell::help, *menu);
    if (hooks_.updatesFromPackages) {
        menu->addItem(text(shell::kPackageUpdatesTitle), {});
    } else if (platform_.workspace.mainBundleIdentifier() == UpdateRelease::bundleID) {
        checkUpdateItem_ = item(text(shell::kCheckUpdatesTitle), &Shell::checkUpdates, *menu);
        automaticUpdateItem_ =
            item(text(shell::kAutomaticUpdatesTitle), &Shell::toggleUpdateChecks, *menu);
        if (Updater* updates = updater()) {
            automaticUpdateItem_->setChecked(updates->automatic());
            updates->onAvailable = [self](const std::string& version) {
                auto shell = self.lock();
                if (shell && shell->checkUpdateItem_) {
                    shell->checkUpdateItem_->setTitle("Доступно обновление " + version + "…");
                }
            };
            updates->start();
        }
    }
    menu->addSeparator();
    item(text(shell::kQuitTitle), &Shell::quit, *menu);
    if (status_) status_->setMenu(menu);
}

void Shell::registerHotKeys() {
    std::weak_ptr<Shell> self = weak();
    shortcuts_.perform = [self](uint32_t identifier) {
        if (auto shell = self.lock()) shell->performHotKey(identifier);
    };
    ShortcutPreferences& preferences = pipeline_.shortcutPreferences();
    // A key taken at startup changes what the user's keys do, so the user
    // is told where it can be seen, not only in the menu's first row.
    if (!shortcuts_.setCharacterCorrection())
        tellUser(text(kWords.characterChord) + text(shell::kCharacterKeyTaken));
    if (!shortcuts_.setCorrection(preferences.correction())) {
        preferences.setCorrection(CorrectionShortcut::doubleShift);
        tellUser(shell::kCorrectionKeyTaken);
    }
    if (!shortcuts_.setUndo(preferences.keyboardUndo())) {
        preferences.setKeyboardUndo(false);
        tellUser(shell::kUndoKeyTaken);
    }
}

void Shell::startAcceptanceOrSettings() {
    const std::vector<std::string> arguments = platform_.process.arguments();
    if (hooks_.finishUpdate) hooks_.finishUpdate(arguments, UpdateRelease::bundleID);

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
        if (hooks_.makeAcceptance) acceptance_ = hooks_.makeAcceptance(*this, *target);
        platform_.mainQueue.postAfter(0.5, [self = weak()] {
            auto shell = self.lock();
            if (shell && shell->acceptance_) shell->acceptance_->start();
        });
        return;
    }
    if (std::find(arguments.begin(), arguments.end(), shell::kBackgroundArgument) !=
        arguments.end()) {
        return;
    }
    if (platform_.workspace.launchedAsLoginItem()) return;
    showSettings();
}

bool Shell::reopen(bool) {
    showSettings();
    return true;
}

std::shared_ptr<MenuItem> Shell::item(const std::string& title, void (Shell::*action)(),
                                      Menu& menu) {
    return menu.addItem(title, [self = weak(), action] {
        if (auto shell = self.lock()) (shell.get()->*action)();
    });
}

std::shared_ptr<MenuItem> Shell::item(const std::string& title,
                                      void (CorrectionPipeline::*action)(), Menu& menu) {
    return menu.addItem(title, [self = weak(), action] {
        if (auto shell = self.lock()) (shell->pipeline_.*action)();
    });
}

Updater* Shell::updater() {
    if (hooks_.updatesFromPackages) return nullptr;
    if (!updater_ && hooks_.makeUpdater) updater_ = hooks_.makeUpdater();
    return updater_.get();
}

}  // namespace koravel
