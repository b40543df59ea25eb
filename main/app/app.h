#pragma once

// The application controller: it owns every long-lived component and runs the
// correction pipeline (keyboard monitor, field access and replacement, input
// switching, correction, undo and automatic scheduling). Everything runs on the
// main thread; only the event tap's callback runs on the monitoring thread.
//
// Where the operations live:
//   main/keyboard/    connect, the tap callback, handle, the undo watch
//   main/text/        field access, replace, input switching
//   main/controller/  correct, undo, settleAutomatic, validWord
//   main/app/         construction, report, updateIndicator, startup, the menu
//                     and its commands, hot-key dispatch, permissions, the
//                     keyboard-conflict check, help

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "main/app/shell_hooks.h"
#include "main/base/language.h"
#include "main/base/text_range.h"
#include "main/keyboard/double_shift.h"
#include "main/rules/correction_preferences.h"
#include "main/rules/global_shortcuts.h"
#include "main/rules/shortcut_gate.h"
#include "main/rules/shortcut_preferences.h"
#include "main/text/field.h"
#include "platform/platform.h"

namespace koravel {

class MacUpdater;
class SettingsModel;

// The focused element of the frontmost application and its process.
struct FocusedElement {
    ElementRef element;
    int32_t pid = 0;
};

class App {
  public:
    // The services must outlive the controller.
    explicit App(Platform& platform);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // --- Rules and components ---
    CorrectionPreferences preferences;
    ShortcutPreferences shortcutPreferences;
    GlobalShortcuts shortcuts;  // nothing registered until startup
    ShortcutGate shortcutGate;
    DoubleShift detector;

    // --- Shell (made on first use) ---
    // The settings window's model lives as long as the window.
    std::unique_ptr<SettingsModel> settingsModel;
    std::unique_ptr<SettingsWindow> settingsWindow;
    std::shared_ptr<AcceptanceRun> acceptance;
    // How this build makes its updater and acceptance run; set before launch.
    ShellHooks hooks;

    // --- Status item and menu (made at startup) ---
    std::shared_ptr<StatusItem> status;
    std::shared_ptr<MenuItem> autoItem;
    std::shared_ptr<MenuItem> pauseItem;
    std::shared_ptr<MenuItem> info;
    std::shared_ptr<MenuItem> checkUpdateItem;
    std::shared_ptr<MenuItem> automaticUpdateItem;
    Subscription indicatorTimer;

    // --- Keyboard monitor ---
    // The installed tap with its own thread; absent until connect() succeeds.
    std::unique_ptr<EventTap> tap;
    int64_t keyboardSpaceCount = 0;
    int64_t tapRestartCount = 0;

    // --- Switches ---
    bool autoEnabled = false;  // read from the defaults at construction
    bool paused = false;
    bool keyboardConflict = false;
    const bool diagnostics;            // KORAVEL_DIAGNOSTICS is exactly "1"
    const BundleIdentifiers excluded;  // the default exclusions

    // --- Correction and automatic state ---
    std::optional<Edit> lastEdit;
    std::optional<int64_t> lastEditGeneration;
    // Bumped by everything that makes delayed automatic work stale.
    int64_t autoGeneration = 0;
    std::optional<Field> pendingAutomaticField;
    std::string automaticDiagnostic = "idle";
    std::optional<Field> automaticUndoPrefix;

    // --- Keyboard monitor (main/keyboard) ---
    void connect();
    // One observed event (main thread).
    void handle(uint32_t type, const KeyboardEvent& event);

    // --- Field access (main/text) ---
    std::optional<FocusedElement> focusedElement();
    std::optional<Field> field();
    std::optional<Field> sameField(const ElementRef& element, int32_t pid);
    bool awaitValue(std::u16string_view expected, const Field& field,
                    std::optional<TextRange> selection);
    bool replace(const Field& field, TextRange range, std::u16string_view text);
    std::optional<Language> currentInputLanguage();
    bool switchInput(std::u16string_view text, std::optional<Language> language);

    // --- Correction (main/controller) ---
    void correct(bool automatic, bool character = false);
    void correctCharacter() { correct(false, true); }
    bool validWord(std::u16string_view word, const Language& language);
    void undo();
    void settleAutomatic(const Field& anchor, int64_t generation, std::optional<Field> previous,
                         int64_t attempts);

    // --- Status (main/app) ---
    void report(std::string_view message, bool failure = false);
    void updateIndicator();

    // --- Startup, menu and commands (main/app) ---
    void applicationDidFinishLaunching();
    // Opens the settings; always answers true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Appends an item with that title and action to the menu.
    std::shared_ptr<MenuItem> item(const std::string& title, void (App::*action)(), Menu& menu);
    // A pressed hot key (1 correction, 2 undo, 3 single character).
    void performHotKey(uint32_t identifier);
    void showSettings();
    void toggleAuto();
    void togglePause();
    void checkUpdates();
    void toggleUpdateChecks();
    void quit();
    void permissions();
    void checkKeyboardConflict();
    void help();

    // The updater, made on first access; null when this build has none.
    MacUpdater* updater();
    // The services, for the settings model.
    Platform& platform() { return platform_; }
    // A reference that does not keep the controller alive; it expires when the
    // controller is destroyed.
    std::weak_ptr<App> weak() { return std::shared_ptr<App>(alive_, this); }

  private:
    // Runs `work` on the main queue, after `seconds` when positive; nothing
    // happens when the controller is gone by then.
    void later(double seconds, std::function<void()> work);

    std::optional<std::string> frontmostBundleIdentifier();
    void undoWatch(const Edit& edit);
    void writeSpaceDiagnostic(uint64_t modifiers);
    // The keyboard hold of a correction: the one its trigger took, else a new
    // one; and whether the user acted (a key, a click) after the trigger.
    std::unique_ptr<KeyboardHold> holdForCorrection();
    bool actedSinceTrigger() const;

    // The steps of replace().
    bool waitForSelection(const Field& field, TextRange range);
    bool showsSnapshot(const Field& field, TextRange range);
    bool typeReplacement(const Field& field, TextRange range, std::u16string_view text,
                         const std::u16string& expected);
    bool writeReplacement(const Field& field, std::u16string_view text,
                          const std::u16string& expected);

    // The services, whole and by kind.
    Platform platform_;
    MainQueue& queue_;
    KeyboardEvents& keyboard_;
    Accessibility& accessibility_;
    InputSources& inputSources_;
    Workspace& workspace_;
    UserInterface& userInterface_;
    ProcessEnvironment& process_;
    SpellChecker& spellChecker_;

    // Work posted for later holds this weakly and does nothing once it is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    // Key-downs and clicks the tap has seen (counted on its thread), and how
    // many of them handle() has had. A correction's trigger takes the count it
    // stands at; a larger count once the keyboard is held means the user typed
    // or clicked into the field in between.
    std::shared_ptr<std::atomic<uint64_t>> tapActions_ = std::make_shared<std::atomic<uint64_t>>(0);
    uint64_t handledActions_ = 0;
    // Taken by the double Shift the moment it is recognised, for the
    // correction it posts.
    std::unique_ptr<KeyboardHold> gestureHold_;
    std::optional<uint64_t> gestureActions_;

    std::shared_ptr<MacUpdater> updater_;
    Subscription inputSourceObserver_;
    Subscription launchObserver_;
    Subscription terminationObserver_;
};

}  // namespace koravel
