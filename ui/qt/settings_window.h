#pragma once

// The settings window: made once, fixed in size, dark. Closing it only hides
// it, so the same window with its view state and position comes back.

#include <QObject>
#include <functional>
#include <memory>

#include "platform/user_interface.h"
#include "ui/qt/settings_view_model.h"

namespace koravel::ui {

class SettingsView;

class QtSettingsWindow final : public SettingsWindow {
  public:
    explicit QtSettingsWindow(std::unique_ptr<SettingsViewModel> model);
    ~QtSettingsWindow() override;

    // Centred on the screen the first time, then where the user left it.
    void show() override;
    void setClosedHandler(std::function<void()> closed) override;

    SettingsView& view() const { return *view_; }
    SettingsViewModel& model() const { return *model_; }

  private:
    std::unique_ptr<SettingsViewModel> model_;
    // After the model, so that the view (and its subscription) goes first.
    std::unique_ptr<SettingsView> view_;
    bool placed_ = false;
    std::unique_ptr<QObject> closeWatch_;
};

}  // namespace koravel::ui
