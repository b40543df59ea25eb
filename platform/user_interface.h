#pragma once

// The program's own user interface: the status item with its menu, modal
// alerts, the alert sound, the settings window, activation and quitting.
// Texts are UTF-8.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace koravel {

class SettingsModel;

class MenuItem {
  public:
    virtual ~MenuItem() = default;
    virtual std::string title() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    // The check mark.
    virtual bool checked() const = 0;
    virtual void setChecked(bool on) = 0;
    // An item without action is shown but cannot be chosen.
    virtual bool enabled() const = 0;
};

class Menu {
  public:
    virtual ~Menu() = default;
    // Appends an item; `action` runs on the main thread when the user chooses it.
    // An empty action makes an informational item.
    virtual std::shared_ptr<MenuItem> addItem(const std::string& title,
                                              std::function<void()> action) = 0;
    virtual void addSeparator() = 0;
};

enum class ImagePosition { noImage, imageOnly, imageLeading, imageTrailing };

// The item in the menu bar. The button setters do nothing when it has no button.
class StatusItem {
  public:
    virtual ~StatusItem() = default;
    virtual bool hasButton() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    // A system symbol by name ("bolt.circle.fill"), described for accessibility.
    // False when there is no such symbol (the image is then removed).
    virtual bool setImage(const std::string& symbolName,
                          const std::string& accessibilityDescription) = 0;
    virtual void setImagePosition(ImagePosition position) = 0;
    // The current tool tip; empty when none or without button.
    virtual std::string toolTip() const = 0;
    virtual void setToolTip(const std::string& toolTip) = 0;
    virtual void setAccessibilityLabel(const std::string& label) = 0;
    virtual void setMenu(std::shared_ptr<Menu> menu) = 0;
    // Whether a tray or panel shows the item now; without one the program can
    // only be reached through its windows (or by starting it again).
    virtual bool isVisible() const = 0;
};

// A modal alert. Without buttons the platform's single default button is shown.
struct Alert {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;
};

// The settings window, made once and shown again on every request.
class SettingsWindow {
  public:
    virtual ~SettingsWindow() = default;
    // Shows the window (again) in front of the program's other windows.
    virtual void show() = 0;
    // Calls `closed` on the main thread each time the user closes the window
    // (it is only hidden).
    virtual void setClosedHandler(std::function<void()> closed) = 0;
};

class UserInterface {
  public:
    virtual ~UserInterface() = default;

    // A status item of variable length; absent when the menu bar has no room for
    // one (no tray).
    virtual std::shared_ptr<StatusItem> createStatusItem() = 0;
    virtual std::shared_ptr<Menu> createMenu() = 0;

    // Shows the alert and blocks until it is dismissed; answers the index of the
    // chosen button (0 for the default button), or -1 when it could not be shown.
    virtual int runModal(const Alert& alert) = 0;
    // Brings the alert being shown (if any) to the front.
    virtual void raiseModal() = 0;

    // Plays the system alert sound.
    virtual void playAlertSound() = 0;

    // A settings window over the model (the window keeps a reference to it).
    virtual std::unique_ptr<SettingsWindow> createSettingsWindow(SettingsModel& model) = 0;

    // Brings the program to the front, ignoring other applications.
    virtual void activate() = 0;

    // Ends the event loop; the program exits after the current work.
    virtual void terminate() = 0;
};

}  // namespace koravel
