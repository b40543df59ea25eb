#pragma once

// The real App on the simulated desktop, driven by scenario tables: each step
// is something a person does, followed by what the field, the layout, the
// status line, the alert sound and the automatic mode must show afterwards.
// A failed check names the scenario and the step.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/app/app.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/desktop_driver.h"

namespace koravel::testing {

std::string utf8(std::u16string_view text);

class Pipeline {
  public:
    // An editor ("com.apple.TextEdit" unless given) with one empty field in front.
    explicit Pipeline(std::string bundleIdentifier = "com.apple.TextEdit");

    sim::SimDesktop desktop;
    Platform platform;
    DesktopDriver user;
    sim::SimApplication* editor;
    std::unique_ptr<App> app;
    // Kept until the scenario ends (live updates of a field, say).
    std::vector<Subscription> subscriptions;

    // Creates the controller (reading the defaults as they are now) and
    // connects the keyboard monitor.
    void start();

    sim::SimTextElement& field() const;
    // The field holds `text` with that selection (caret at the end by default).
    void show(std::u16string text, std::optional<TextRange> selection = std::nullopt);
    // Another application in front, with its own field.
    sim::SimApplication& launchOther(std::string bundleIdentifier, std::u16string text = {});

    // The messages reported so far (standard error lines without "[Koravel] ").
    std::vector<std::string> reports() const;
};

// What must hold after a step; unset members are not checked.
struct Expect {
    std::optional<std::u16string> text = std::nullopt;
    std::optional<TextRange> selection = std::nullopt;
    std::optional<std::string> language = std::nullopt;
    // The last message reported during the step; "" means none was reported.
    std::optional<std::string> status = std::nullopt;
    // Alert sounds played during the step.
    std::optional<int> sounds = std::nullopt;
    std::optional<std::string> diagnostic = std::nullopt;
};

struct Step {
    std::string name;
    std::function<void(Pipeline&)> act = nullptr;
    Expect expect = {};
};

struct Scenario {
    std::string name;
    // Runs before the controller is created (defaults, dictionary, faults).
    std::function<void(Pipeline&)> setup = nullptr;
    std::vector<Step> steps = {};
    std::string bundleIdentifier = "com.apple.TextEdit";
};

// Runs the steps in order on an already started pipeline.
void runSteps(Pipeline& pipeline, const std::string& scenario, const std::vector<Step>& steps);
// A fresh pipeline per scenario: setup, start, steps.
void runScenario(const Scenario& scenario);

// Common acts.
std::function<void(Pipeline&)> typing(std::u16string text);
std::function<void(Pipeline&)> showing(std::u16string text,
                                       std::optional<TextRange> selection = std::nullopt);
std::function<void(Pipeline&)> tapShiftTwice();
std::function<void(Pipeline&)> waiting(double seconds);
std::function<void(Pipeline&)> keyPress(int64_t keyCode, uint64_t flags = 0);
// A sequence of acts, in order.
std::function<void(Pipeline&)> then(std::vector<std::function<void(Pipeline&)>> acts);

// The standard status texts.
inline constexpr const char* kManualSuccess =
    "Раскладка исправлена · повторите Двойной Shift для обратной замены";
inline constexpr const char* kAutomaticSuccess = "Автоматически исправлено · отмена в меню Koravel";
inline constexpr const char* kUndone = "Исправление отменено";
inline constexpr const char* kUndoUnavailable = "Отмена недоступна: текст или поле изменились";
inline constexpr const char* kFieldUnavailable =
    "Поле недоступно. Проверьте специальные возможности";
inline constexpr const char* kReplaceFailed = "Не удалось безопасно заменить текст в этом поле";

}  // namespace koravel::testing
