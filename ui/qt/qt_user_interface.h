#pragma once

// The user interface on Qt 6 Widgets: a tray icon with its menu, message boxes,
// the alert sound and the settings window. Needs a QApplication; everything
// runs on its thread.

#include <QIcon>
#include <functional>
#include <memory>

#include "platform/user_interface.h"
#include "ui/qt/settings_view_model.h"

namespace koravel::ui {

// Adapts the application's settings model to what the views bind to.
using SettingsViewModelFactory =
    std::function<std::unique_ptr<SettingsViewModel>(SettingsModel& model)>;

class QtUserInterface final : public UserInterface {
  public:
    // Keeps the program running when its last window closes: it lives in the tray.
    explicit QtUserInterface(SettingsViewModelFactory adapt = {});

    // A tray icon, also when no tray runs yet (it appears once one does);
    // absent without a QApplication.
    std::shared_ptr<StatusItem> createStatusItem() override;
    std::shared_ptr<Menu> createMenu() override;
    int runModal(const Alert& alert) override;
    void raiseModal() override;
    void playAlertSound() override;
    // Absent when no adapter was given.
    std::unique_ptr<SettingsWindow> createSettingsWindow(SettingsModel& model) override;
    // A window over a view model of the caller's (tests, screenshots).
    std::unique_ptr<SettingsWindow> createSettingsWindow(std::unique_ptr<SettingsViewModel> model);
    void activate() override;
    // Queued, so that it also ends a loop that has not started yet.
    void terminate() override;

  private:
    SettingsViewModelFactory adapt_;
};

// The program's icon: the Shift arrow on the dark plate.
QIcon applicationIcon();

}  // namespace koravel::ui
