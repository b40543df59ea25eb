#include "tests/support/pipeline.h"

#include <gtest/gtest.h>

#include "main/engine/unicode.h"

namespace koravel::testing {

std::string utf8(std::u16string_view text) {
    return unicode::toUtf8(text);
}

Pipeline::Pipeline(std::string bundleIdentifier)
    : platform(desktop.platform()),
      user(desktop),
      editor(&desktop.launchEditor(std::move(bundleIdentifier), "Editor")) {}

void Pipeline::start() {
    app = std::make_unique<App>(platform);
    app->pipeline().connect();
    desktop.runUntilIdle();
}

sim::SimTextElement& Pipeline::field() const {
    return *editor->focusedElement();
}

void Pipeline::show(std::u16string text, std::optional<TextRange> selection) {
    field().setText(std::move(text), selection);
}

sim::SimApplication& Pipeline::launchOther(std::string bundleIdentifier, std::u16string text) {
    return desktop.launchEditor(std::move(bundleIdentifier), "Other", std::move(text));
}

std::vector<std::string> Pipeline::reports() const {
    std::vector<std::string> result;
    constexpr std::string_view kPrefix = "[Koravel] ";
    for (const std::string& line : desktop.process.errorLines) {
        if (line.starts_with(kPrefix)) result.push_back(line.substr(kPrefix.size()));
    }
    return result;
}

void runSteps(Pipeline& pipeline, const std::string& scenario, const std::vector<Step>& steps) {
    for (size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        SCOPED_TRACE(scenario + " / step " + std::to_string(index + 1) + ": " + step.name);
        const size_t reportsBefore = pipeline.reports().size();
        const int soundsBefore = pipeline.desktop.ui.alertSounds;
        if (step.act) step.act(pipeline);
        const Expect& expect = step.expect;
        sim::SimTextElement* field = pipeline.desktop.focusedField();
        if (expect.text) {
            ASSERT_NE(field, nullptr) << "no focused field";
            EXPECT_EQ(utf8(field->value()), utf8(*expect.text)) << "field text";
        }
        if (expect.selection) {
            ASSERT_NE(field, nullptr) << "no focused field";
            EXPECT_EQ(describe(field->selection()), describe(*expect.selection)) << "selection";
        }
        if (expect.language) {
            EXPECT_EQ(pipeline.desktop.inputSources.currentLanguage().value_or("none"),
                      *expect.language)
                << "input language";
        }
        if (expect.status) {
            std::vector<std::string> reports = pipeline.reports();
            std::string last = reports.size() > reportsBefore ? reports.back() : std::string();
            EXPECT_EQ(last, *expect.status) << "status text";
        }
        if (expect.sounds) {
            EXPECT_EQ(pipeline.desktop.ui.alertSounds - soundsBefore, *expect.sounds)
                << "alert sounds";
        }
        if (expect.diagnostic) {
            ASSERT_NE(pipeline.app, nullptr);
            EXPECT_EQ(pipeline.app->pipeline().scheduling().diagnostic(), *expect.diagnostic)
                << "automaticDiagnostic";
        }
    }
}

void runScenario(const Scenario& scenario) {
    Pipeline pipeline(scenario.bundleIdentifier);
    if (scenario.setup) scenario.setup(pipeline);
    pipeline.start();
    runSteps(pipeline, scenario.name, scenario.steps);
}

std::function<void(Pipeline&)> typing(std::u16string text) {
    return [text = std::move(text)](Pipeline& p) { p.user.type(text); };
}

std::function<void(Pipeline&)> showing(std::u16string text, std::optional<TextRange> selection) {
    return [text = std::move(text), selection](Pipeline& p) { p.show(text, selection); };
}

std::function<void(Pipeline&)> tapShiftTwice() {
    return [](Pipeline& p) { p.user.doubleShift(); };
}

std::function<void(Pipeline&)> waiting(double seconds) {
    return [seconds](Pipeline& p) { p.user.wait(seconds); };
}

std::function<void(Pipeline&)> keyPress(int64_t keyCode, uint64_t flags) {
    return [keyCode, flags](Pipeline& p) {
        p.user.key(keyCode, flags);
        p.user.wait(0.02);
    };
}

std::function<void(Pipeline&)> then(std::vector<std::function<void(Pipeline&)>> acts) {
    return [acts = std::move(acts)](Pipeline& p) {
        for (const auto& act : acts)
            act(p);
    };
}

}  // namespace koravel::testing
