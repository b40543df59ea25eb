#pragma once

// The application shell: the status item with its menu and commands, the
// status indicator, the hot keys and their dispatch, the permission request,
// the keyboard-conflict check, the help, the settings window and the updater.
// Owns all of these; it drives the correction pipeline through its face and
// calls the user-interface, workspace, hot-key and process services. The
// pipeline's outcomes reach it as reports.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/app/shell_hooks.h"
#include "main/controller/correction_pipeline.h"
#include "main/rules/global_shortcuts.h"
#include "main/rules/shortcut_gate.h"
#include "platform/platform.h"

namespace koravel {

class SettingsModel;
class Updater;

// The usage instructions the help shows, for that correction shortcut.
std::string usageHelp(CorrectionShortcut shortcut);

class Shell {
  public:
    // The services and the pipeline must outlive the shell.
    Shell(Platform& platform, CorrectionPipeline& pipeline);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // How this build makes its updater and acceptance run; set before start().
    ShellHooks& hooks() { return hooks_; }

    // The startup sequence, from the status item to the settings window.
    void start();
    // The user opened the program again: opens the settings; always true.
    bool reopen(bool hasVisibleWindows);

    // The status channel: the "[Koravel] " line, the menu's first item, the
    // indicator, the tool tip and, for a failure, the alert sound.
    void report(std::string_view message, bool failure = false);
    void updateIndicator();
    // A failure the user must see even with no window open (a hot key taken at
    // startup, a settings file set aside, a permission not granted): reported
    // as a failure, shown in the settings window and posted once as a desktop
    // notification. The same message again changes nothing.
    void tellUser(std::string_view message);
    // What the settings window shows above its footer: the failures told and
    // the instructions it was asked to show, oldest first (UTF-8).
    const std::vector<std::string>& notices() const { return notices_; }

    // A pressed hot key (1 correction, 2 undo, 3 single character).
    void performHotKey(uint32_t identifier);
    // The menu's commands.
    void showSettings();
    void toggleAuto();
    void togglePause();
    void checkUpdates();
    void toggleUpdateChecks();
    void quit();
    void permissions();
    // Opens the system's keyboard-monitoring settings; where there are none,
    // the settings window says what to do.
    void openMonitoring();
    void checkKeyboardConflict();
    // The usage help; while it is open, a second request brings it forward.
    void help();
    // The user closed the settings window.
    void settingsWindowClosed();

    CorrectionPipeline& pipeline() { return pipeline_; }
    Platform& platform() { return platform_; }
    GlobalShortcuts& shortcuts() { return shortcuts_; }
    const ShortcutGate& shortcutGate() const { return shortcutGate_; }
    // The updater, made on first access; null when this build has none.
    Updater* updater();
    // Made at startup; null before.
    StatusItem* statusItem() const { return status_.get(); }
    MenuItem* infoItem() const { return info_.get(); }
    MenuItem* autoItem() const { return autoItem_.get(); }
    // The settings window's model while the window exists.
    SettingsModel* settingsModel() const { return settingsModel_.get(); }
    // The acceptance run startup made, if any; endAcceptance drops it.
    AcceptanceRun* acceptance() const { return acceptance_.get(); }
    void endAcceptance() { acceptance_.reset(); }

    // A reference that does not keep the shell alive; it expires when the shell
    // is destroyed.
    std::weak_ptr<Shell> weak() { return std::shared_ptr<Shell>(alive_, this); }

  private:
    // Appends an item with that title to the menu; `action` runs while the
    // shell lives.
    std::shared_ptr<MenuItem> item(const std::string& title, void (Shell::*action)(), Menu& menu);
    std::shared_ptr<MenuItem> item(const std::string& title, void (CorrectionPipeline::*action)(),
                                   Menu& menu);
    void makeMenu();
    void registerHotKeys();
    void startAcceptanceOrSettings();
    // Opens the system's settings at that address, or shows `instructions`
    // in the settings window when there is nothing to open.
    void openSettingsPane(std::string_view address, std::string_view instructions);
    // Adds a notice for the settings window; false when it is there already.
    bool addNotice(std::string_view message);

    Platform platform_;
    CorrectionPipeline& pipeline_;
    ShellHooks hooks_;
    GlobalShortcuts shortcuts_;  // nothing registered until startup
    ShortcutGate shortcutGate_;

    std::shared_ptr<StatusItem> status_;
    std::shared_ptr<MenuItem> info_;
    std::shared_ptr<MenuItem> autoItem_;
    std::shared_ptr<MenuItem> pauseItem_;
    std::shared_ptr<MenuItem> checkUpdateItem_;
    std::shared_ptr<MenuItem> automaticUpdateItem_;
    Subscription inputSourceObserver_;
    Subscription trustObserver_;
    Subscription launchObserver_;
    Subscription terminationObserver_;

    // The settings window's model lives as long as the window.
    std::unique_ptr<SettingsModel> settingsModel_;
    std::unique_ptr<SettingsWindow> settingsWindow_;
    std::shared_ptr<AcceptanceRun> acceptance_;
    std::shared_ptr<Updater> updater_;
    std::vector<std::string> notices_;
    bool helpShown_ = false;

    // Work posted for later holds this weakly and does nothing once it is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace koravel
