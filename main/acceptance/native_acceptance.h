#pragma once

// The built-in acceptance run: it drives a fixture text field in another
// application with synthetic keys, exactly as a person types, and checks
// through accessibility that every feature of the correction pipeline gave
// the expected text, selection and input source. It saves the user's
// settings first, restores them at the end and writes a JSON report next to
// the application bundle.
//
// Everything runs on the main thread: each step is a block scheduled on the
// main queue after a delay, and keys are only ever sent while the focused
// field is positively the run's own fixture.
//
// Where the operations live:
//   native_acceptance.cpp  start, selected, finish, record, the primitives
//   scenarios.cpp          the scenario steps, in run order

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/acceptance/acceptance_report.h"
#include "main/app/shell_hooks.h"
#include "main/base/text_range.h"
#include "main/rules/correction_shortcut.h"
#include "main/text/field.h"
#include "platform/acceptance_environment.h"
#include "platform/platform.h"

namespace koravel {

class CorrectionPipeline;
class Shell;

class NativeAcceptance final : public AcceptanceRun {
  public:
    // Text of the fixture file of a run without target.
    static constexpr std::string_view kFixtureContent = "Koravel native acceptance\n";
    // What the focused window's title contains on the isolated fixture page.
    static constexpr std::u16string_view kFixturePageTitle =
        u"Koravel \u2014 isolated compatibility fixture";
    // The first line of the fixture note of the notes target.
    static constexpr std::u16string_view kNotesPrefix = u"Koravel QA 20261020\n";

    // Computes the file locations and saves the user's settings. `shell` (which
    // owns the run), its pipeline, its services and `environment` must outlive
    // the run.
    NativeAcceptance(Shell& shell, AcceptanceEnvironment& environment,
                     std::optional<std::string> target);
    ~NativeAcceptance() override;
    NativeAcceptance(const NativeAcceptance&) = delete;
    NativeAcceptance& operator=(const NativeAcceptance&) = delete;

    Shell& shell;
    CorrectionPipeline& pipeline;
    const std::optional<std::string> target;
    std::string output;   // the report file
    std::string fixture;  // the fixture text file (runs without target)
    bool originalAuto = false;
    CorrectionShortcut originalShortcut = CorrectionShortcut::doubleShift;
    bool originalKeyboardUndo = false;
    bool originalVoronKnown = false;
    // Whether "da" was a known English word: the rows about it need it known,
    // and no platform dictionary can be relied on to know it.
    bool originalDaKnown = false;
    std::vector<AcceptanceRow> results;
    std::optional<RunningApplication> editor;
    std::optional<InputSource> originalInput;

    // Begins the run (only the first call); everything after it happens in
    // main-queue callbacks.
    void start() override;
    // The editor shows the fixture: raise it and start the first scenario.
    void selected();
    // Restores every setting, writes the report and shows the summary. Only
    // the first call does anything.
    void finish();
    void record(std::string scenario, bool passed, std::string detail);

    bool finished() const { return finished_; }

    // --- Primitives ---
    // Runs `work` on the main queue after `seconds`, while the run exists.
    void later(double seconds, std::function<void()> work);
    void later(std::function<void()> work) { later(0.3, std::move(work)); }
    // The fixture field (with the notes prefix taken off), or nothing.
    std::optional<Field> field();
    // Puts `text` with that selection into the fixture; false (with a row
    // recorded) when that did not work.
    bool prepare(std::u16string_view text, TextRange range);
    void postShift(bool down);
    void doubleShift(std::function<void()> next);
    void postSpace();
    void postChord(int64_t keyCode);
    void resultWhenReady(std::function<void()> next, int attempts = 30);
    void awaitFixtureValue(std::u16string expected, int attempts, std::function<void(bool)> done);
    void selectedWhenReady(int attempts);

    // --- Scenario steps, in run order (scenarios.cpp) ---
    void unselected();
    void automatic();
    void automaticReverse();
    void validWord();
    void manualShortcut();
    void longSelection();
    void changedTextUndo();
    void mixedWords();
    void mixedCase(std::u16string input, std::u16string expected, bool automatic,
                   std::function<void()> done);
    void sentenceCases(size_t index = 0);
    void sentencePreservation();
    void fastContinuation();
    void singleEditCases();
    void manualOverrideCase();
    void characterCase();
    void learnedProductCase();
    void rapidPhraseCase(int index);

  private:
    // The first scenario, once the fixture shows: rows 1 and 2.
    void firstScenario();
    bool isNotesTarget() const;
    // The text of the notes prefix for this run ("" unless the notes target).
    std::u16string_view prefix() const;
    ElementRef editorElement();
    std::optional<ElementRef> focusedWindow();
    std::string prepareDiagnostic();
    bool typePreparation(const Field& before, std::u16string_view text);
    std::optional<std::u16string> readValue(const ElementRef& element);
    // "value=" and the fixture's value, or "<unavailable>".
    std::string valueDetail();
    std::optional<std::u16string> fixtureValue();
    bool previousPassed() const { return !results.empty() && results.back().passed; }
    std::string languageText();
    bool isLanguage(std::string_view language);
    void postKey(bool down, int64_t keyCode, uint64_t flags, std::u16string text = {});
    void bumpGeneration();
    void setAuto(bool on);
    // One rapid phrase: what is typed, how fast, and the counters before it.
    struct Rapid {
        int index = 0;
        std::u16string phrase;
        std::string language;
        double spacing = 0;
        int64_t spaces = 0;
        int64_t restarts = 0;
        // Key code and text of each key, in order.
        std::vector<std::pair<int64_t, char16_t>> keys;
    };
    void rapidWait(std::shared_ptr<const Rapid> run, int checks);
    void rapidType(std::shared_ptr<const Rapid> run, size_t next, int retries);
    void rapidCheck(std::shared_ptr<const Rapid> run, std::u16string typed, std::string early);

    MainQueue& queue_;
    KeyboardEvents& keyboard_;
    Accessibility& accessibility_;
    InputSources& inputSources_;
    Workspace& workspace_;
    AcceptanceEnvironment& environment_;
    const AcceptanceSettings settings_;
    bool started_ = false;
    bool finished_ = false;
    // Work posted for later holds this weakly and does nothing once it is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The shell's hook that makes the run over `environment`, which must outlive
// every shell it is given to.
std::function<std::shared_ptr<AcceptanceRun>(Shell& shell, std::optional<std::string> target)>
nativeAcceptanceHook(AcceptanceEnvironment& environment);

}  // namespace koravel
