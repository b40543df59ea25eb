#pragma once

// What the settings window and the rules sheet bind to: the observable
// settings of the running program and the setters through which the views
// change anything. The application's settings model is adapted to this
// interface; the views never store a setting themselves.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/rules/app_correction_mode.h"
#include "main/rules/correction_preferences.h"
#include "main/rules/correction_shortcut.h"
#include "main/rules/layout_toggle_key.h"
#include "platform/subscription.h"
#include "platform/workspace.h"

namespace koravel::ui {

class SettingsViewModel {
  public:
    virtual ~SettingsViewModel() = default;

    // The window is on screen, or no longer: the model needs to follow the
    // system only while it is.
    virtual void setShown(bool shown) { (void)shown; }

    virtual bool automatic() const = 0;
    virtual bool paused() const = 0;
    virtual bool accessibility() const = 0;
    virtual bool monitoring() const = 0;
    virtual AppModes appModes() const = 0;
    // Ascending by code point.
    virtual std::vector<std::u16string> ignoredWords() const = 0;
    virtual KnownWords knownWords() const = 0;
    virtual bool launchAtLogin() const = 0;
    virtual bool loginNeedsApproval() const = 0;
    virtual CorrectionShortcut correctionShortcut() const = 0;
    virtual bool keyboardUndo() const = 0;
    // The input method's own EN/RU switch (GNOME on Wayland).
    virtual LayoutToggleKey toggleKey() const = 0;
    // Empty unless the last shortcut change failed (UTF-8).
    virtual std::string shortcutError() const = 0;
    // What the window must tell the user (failures, instructions), oldest first.
    virtual std::vector<std::string> notices() const = 0;

    // Calls `changed` on the main thread whenever the properties were assigned
    // (at least once a second, and after every setter), until the handle goes.
    [[nodiscard]] virtual Subscription observe(std::function<void()> changed) = 0;

    virtual void setAutomatic(bool on) = 0;
    virtual void setPaused(bool on) = 0;
    // `raw` is a mode's raw value, or "default" for no explicit mode.
    virtual void setMode(const std::string& raw, const std::string& bundle) = 0;
    // True when the word was accepted and stored.
    virtual bool addWord(const std::u16string& word) = 0;
    virtual bool addKnownWord(const std::u16string& word) = 0;
    virtual void removeWord(const std::u16string& word) = 0;
    virtual void removeKnownWord(const std::u16string& word) = 0;
    virtual void setShortcut(CorrectionShortcut shortcut) = 0;
    virtual void setKeyboardUndo(bool on) = 0;
    virtual void setToggleKey(LayoutToggleKey key) = 0;
    virtual void setLogin(bool on) = 0;
    // Opens the system's keyboard-monitoring settings (or adds a notice).
    virtual void openMonitoring() = 0;

    // The application's permission request and usage instructions; nothing
    // happens once the application is gone.
    virtual void permissions() = 0;
    virtual void help() = 0;

    // The workspace's running applications, in its order, and this program's
    // own bundle identifier (absent outside a bundle).
    virtual std::vector<RunningApplication> runningApplications() = 0;
    virtual std::optional<std::string> mainBundleIdentifier() = 0;
};

}  // namespace koravel::ui
