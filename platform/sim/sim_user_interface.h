#pragma once

// A user interface that records what the program shows: the status item and
// its menu, alerts (answered from a script), sounds, the settings window,
// activation and quitting.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/user_interface.h"

namespace koravel::sim {

class SimMenuItem final : public MenuItem {
  public:
    SimMenuItem(std::string title, std::function<void()> action, bool separator = false)
        : title_(std::move(title)), action_(std::move(action)), separator_(separator) {}

    std::string title() const override { return title_; }
    void setTitle(const std::string& title) override { title_ = title; }
    bool checked() const override { return checked_; }
    void setChecked(bool on) override { checked_ = on; }
    bool enabled() const override { return static_cast<bool>(action_); }

    bool isSeparator() const { return separator_; }
    // The user chooses the item; false when it cannot be chosen.
    bool choose();

  private:
    std::string title_;
    std::function<void()> action_;
    bool separator_ = false;
    bool checked_ = false;
};

class SimMenu final : public Menu {
  public:
    std::shared_ptr<MenuItem> addItem(const std::string& title,
                                      std::function<void()> action) override;
    void addSeparator() override;

    const std::vector<std::shared_ptr<SimMenuItem>>& items() const { return items_; }
    // The first item with that title; null when none.
    SimMenuItem* find(const std::string& title) const;
    // Titles top to bottom, "---" for separators.
    std::vector<std::string> titles() const;

  private:
    std::vector<std::shared_ptr<SimMenuItem>> items_;
};

class SimStatusItem final : public StatusItem {
  public:
    explicit SimStatusItem(bool button) : button_(button) {}

    std::string title;
    std::string symbolName;
    std::string imageDescription;
    ImagePosition imagePosition = ImagePosition::noImage;
    std::string currentToolTip;
    std::string accessibilityLabel;
    std::shared_ptr<Menu> menu;

    SimMenu* simMenu() const { return dynamic_cast<SimMenu*>(menu.get()); }

    bool hasButton() const override { return button_; }
    void setTitle(const std::string& value) override;
    bool setImage(const std::string& symbol, const std::string& description) override;
    void setImagePosition(ImagePosition position) override;
    std::string toolTip() const override { return button_ ? currentToolTip : std::string(); }
    void setToolTip(const std::string& value) override;
    void setAccessibilityLabel(const std::string& label) override;
    void setMenu(std::shared_ptr<Menu> value) override { menu = std::move(value); }
    // Whether a tray shows it; tests take the tray away.
    bool shown = true;
    bool isVisible() const override { return shown; }

  private:
    bool button_;
};

class SimUserInterface final : public UserInterface {
  public:
    // Faults.
    bool statusBarAvailable = true;
    bool statusItemHasButton = true;
    // Scripted alert answers, used in order; the default button (0) afterwards.
    std::deque<int> alertAnswers;
    // Runs while an alert is up (the main thread is blocked in it).
    std::function<void(const Alert&)> whileAlertShown;

    // Records.
    std::vector<Alert> alerts;
    int alertSounds = 0;
    int settingsWindowsCreated = 0;
    int settingsWindowShown = 0;
    int modalRaises = 0;
    // Closes the last settings window made, as the user would (it only hides);
    // false when none was made.
    bool closeSettingsWindow();
    int activations = 0;
    bool terminateRequested = false;
    std::function<void()> onActivate;

    // The newest status item; null before any.
    SimStatusItem* statusItem() const { return statusItem_.get(); }

    std::shared_ptr<StatusItem> createStatusItem() override;
    std::shared_ptr<Menu> createMenu() override { return std::make_shared<SimMenu>(); }
    int runModal(const Alert& alert) override;
    void raiseModal() override { ++modalRaises; }
    void playAlertSound() override { ++alertSounds; }
    std::unique_ptr<SettingsWindow> createSettingsWindow(SettingsModel& model) override;
    void activate() override;
    void terminate() override { terminateRequested = true; }

  private:
    std::shared_ptr<SimStatusItem> statusItem_;
    std::function<void()> closeSettings_;
};

}  // namespace koravel::sim
