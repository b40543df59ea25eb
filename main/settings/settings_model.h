#pragma once

// The observable model behind the settings window: it mirrors the running
// application's switches, its correction rules, its shortcut choices and the
// system's permission and login-item state, re-reads them once a second, and
// offers the setters through which the views change anything. Every setter
// goes through the shell and the pipeline, so the menu, the indicator, the hot keys and the stored
// preferences stay in step with the window. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/rules/correction_preferences.h"
#include "main/rules/correction_shortcut.h"
#include "main/rules/layout_toggle_key.h"
#include "platform/subscription.h"
#include "platform/workspace.h"

namespace koravel {

class Shell;

class SettingsModel {
  public:
    // The observable properties, named in change notifications.
    enum class Property {
        automatic,
        paused,
        accessibility,
        monitoring,
        appModes,
        ignoredWords,
        knownWords,
        launchAtLogin,
        loginNeedsApproval,
        correctionShortcut,
        keyboardUndo,
        toggleKey,
        shortcutError,
        notices,
    };

    // Holds `shell` without keeping it alive and reads everything once.
    explicit SettingsModel(Shell& shell);
    ~SettingsModel();
    SettingsModel(const SettingsModel&) = delete;
    SettingsModel& operator=(const SettingsModel&) = delete;

    bool automatic() const { return automatic_; }
    bool paused() const { return paused_; }
    bool accessibility() const { return accessibility_; }
    bool monitoring() const { return monitoring_; }
    const AppModes& appModes() const { return appModes_; }
    const std::vector<std::u16string>& ignoredWords() const { return ignoredWords_; }
    const KnownWords& knownWords() const { return knownWords_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    bool loginNeedsApproval() const { return loginNeedsApproval_; }
    CorrectionShortcut correctionShortcut() const { return correctionShortcut_; }
    bool keyboardUndo() const { return keyboardUndo_; }
    // The input method's own EN/RU switch (the engine reads it from the store).
    LayoutToggleKey toggleKey() const { return toggleKey_; }
    // Empty unless the last shortcut change was refused (UTF-8).
    const std::string& shortcutError() const { return shortcutError_; }
    // The shell's notices: failures the user must see and instructions.
    const std::vector<std::string>& notices() const { return notices_; }

    // Calls `changed` with the property after every assignment of it, also when
    // the value stayed the same, until the handle goes.
    [[nodiscard]] Subscription observe(std::function<void(Property)> changed);

    // Re-reads every mirrored value; nothing once the application is gone.
    void refresh();

    // Whether the window over the model is on screen. While it is, the model
    // re-reads everything once a second (the system's state has no change
    // notifications); while it is not, nothing ticks.
    void setShown(bool shown);

    void setAutomatic(bool on);
    void setPaused(bool on);
    // `raw` is a mode's raw value; "default" (or any other text) removes the
    // application's explicit mode.
    void setMode(const std::string& raw, const std::string& bundle);
    // Whether the word was accepted and stored; false once the application is gone.
    bool addWord(const std::u16string& word);
    bool addKnownWord(const std::u16string& word);
    void removeWord(const std::u16string& word);
    void removeKnownWord(const std::u16string& word);
    void setShortcut(CorrectionShortcut shortcut);
    void setKeyboardUndo(bool on);
    void setToggleKey(LayoutToggleKey key);
    void setLogin(bool on);
    // The system's keyboard-monitoring settings, or instructions in the window.
    void openMonitoring();

    // The application's permission request and usage help, for the views.
    void permissions();
    void help();
    // The running applications in the workspace's order and this program's
    // own bundle identifier, for the rules sheet.
    std::vector<RunningApplication> runningApplications();
    std::optional<std::string> mainBundleIdentifier();

  private:
    template <typename T>
    void assign(T& field, T value, Property property) {
        field = std::move(value);
        notify(property);
    }
    void notify(Property property);

    std::weak_ptr<Shell> shell_;

    bool automatic_ = false;
    bool paused_ = false;
    bool accessibility_ = false;
    bool monitoring_ = false;
    AppModes appModes_;
    std::vector<std::u16string> ignoredWords_;
    KnownWords knownWords_;
    bool launchAtLogin_ = false;
    bool loginNeedsApproval_ = false;
    CorrectionShortcut correctionShortcut_ = CorrectionShortcut::doubleShift;
    bool keyboardUndo_ = false;
    LayoutToggleKey toggleKey_ = LayoutToggleKey::altShift;
    std::string shortcutError_;
    std::vector<std::string> notices_;

    std::map<uint64_t, std::function<void(Property)>> observers_;
    uint64_t nextObserver_ = 0;
    // The timer's ticks hold this weakly, so the timer does not keep the model.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    Subscription timer_;
};

}  // namespace koravel
