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
//   main/app/         construction, report, updateIndicator

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

    // --- Status item and menu (made at startup) ---
    std::shared_ptr<StatusItem> status;
    std::shared_ptr<MenuItem> autoItem;
    std::shared_ptr<MenuItem> pauseItem;
    std::shared_ptr<MenuItem> info;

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

  private:
    // Runs `work` on the main queue, after `seconds` when positive; nothing
    // happens when the controller is gone by then.
    void later(double seconds, std::function<void()> work);

    std::optional<std::string> frontmostBundleIdentifier();
    void undoWatch(const Edit& edit);
    void writeSpaceDiagnostic(uint64_t modifiers);

    // The steps of replace().
    bool waitForSelection(const Field& field, TextRange range);
    bool showsSnapshot(const Field& field, TextRange range);
    bool typeReplacement(const Field& field, TextRange range, std::u16string_view text,
                         const std::u16string& expected);
    bool writeReplacement(const Field& field, std::u16string_view text,
                          const std::u16string& expected);

    // The services, by kind.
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
};

}  // namespace koravel
