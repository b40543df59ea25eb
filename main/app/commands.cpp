// The menu commands and the hot-key dispatch.

#include "main/app/shell.h"
#include "main/app/shell_texts.h"
#include "main/controller/hot_key_action.h"
#include "main/settings/settings_model.h"
#include "main/updater/updater.h"

namespace koravel {

void Shell::performHotKey(uint32_t identifier) {
    koravel::performHotKey(pipeline_, shortcutGate_, identifier, platform_.mainQueue.uptime());
}

void Shell::toggleAuto() {
    const bool on = !pipeline_.switches().automatic();
    pipeline_.setAutomatic(on);
    if (autoItem_) autoItem_->setChecked(on);
    report(on ? shell::kAutoOn : shell::kAutoOff);
}

void Shell::togglePause() {
    const bool on = !pipeline_.switches().paused();
    pipeline_.setPaused(on);
    if (pauseItem_) pauseItem_->setChecked(on);
    updateIndicator();
}

void Shell::showSettings() {
    if (!settingsWindow_) {
        auto model = std::make_unique<SettingsModel>(*this);
        settingsWindow_ = platform_.userInterface.createSettingsWindow(*model);
        // Without a window the model would only tick; the next request tries again.
        if (settingsWindow_) {
            settingsModel_ = std::move(model);
            settingsWindow_->setClosedHandler([self = weak()] {
                if (auto shell = self.lock()) shell->settingsWindowClosed();
            });
        }
    }
    if (settingsWindow_) settingsWindow_->show();
    platform_.userInterface.activate();
}

void Shell::checkUpdates() {
    if (Updater* updates = updater()) updates->check(true);
}

void Shell::toggleUpdateChecks() {
    Updater* updates = updater();
    if (!updates) return;
    updates->toggleAutomatic();
    if (automaticUpdateItem_) automaticUpdateItem_->setChecked(updates->automatic());
}

void Shell::quit() {
    platform_.userInterface.terminate();
}

}  // namespace koravel
