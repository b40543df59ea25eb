// The menu commands and the hot-key dispatch.

#include "main/app/app.h"
#include "main/app/shell_texts.h"
#include "main/base/checked.h"
#include "main/settings/settings_model.h"
#include "main/updater/mac_updater.h"

namespace koravel {

void App::performHotKey(uint32_t identifier) {
    // A paused program ignores the key before the gate sees it, so a press
    // made while paused does not count against the next one.
    if (paused) return;
    if (!shortcutGate.accept(identifier, queue_.uptime())) return;
    detector.reset();
    checkedIncrement(autoGeneration);
    switch (identifier) {
        case GlobalShortcuts::kCorrectionId:
            correct(false, false);
            break;
        case GlobalShortcuts::kUndoId:
            undo();
            break;
        case GlobalShortcuts::kCharacterId:
            correct(false, true);
            break;
        default:
            break;
    }
}

void App::toggleAuto() {
    autoEnabled = !autoEnabled;
    checkedIncrement(autoGeneration);
    platform_.defaults.setBool("autoEnabled", autoEnabled);
    if (autoItem) autoItem->setChecked(autoEnabled);
    report(autoEnabled ? shell::kAutoOn : shell::kAutoOff);
}

void App::togglePause() {
    paused = !paused;
    detector.reset();
    checkedIncrement(autoGeneration);
    if (pauseItem) pauseItem->setChecked(paused);
    updateIndicator();
}

void App::showSettings() {
    if (!settingsWindow) {
        auto model = std::make_unique<SettingsModel>(*this);
        settingsWindow = userInterface_.createSettingsWindow(*model);
        // Without a window the model would only tick; the next request tries again.
        if (settingsWindow) settingsModel = std::move(model);
    }
    if (settingsWindow) settingsWindow->show();
    userInterface_.activate();
}

void App::checkUpdates() {
    if (MacUpdater* updates = updater()) updates->check(true);
}

void App::toggleUpdateChecks() {
    MacUpdater* updates = updater();
    if (!updates) return;
    updates->toggleAutomatic();
    if (automaticUpdateItem) automaticUpdateItem->setChecked(updates->automatic());
}

void App::quit() {
    userInterface_.terminate();
}

}  // namespace koravel
