#include "main/app/app.h"

#include <cctype>
#include <utility>

#include "main/settings/settings_model.h"
#include "main/updater/mac_updater.h"

namespace koravel {

namespace {

// How long a reported message stays as the tool tip's last line.
constexpr double kReportLineSeconds = 1.0;

bool diagnosticsRequested(ProcessEnvironment& process) {
    std::optional<std::string> value = process.environmentVariable("KORAVEL_DIAGNOSTICS");
    return value && *value == "1";
}

}  // namespace

App::App(Platform& platform)
    : preferences(platform.defaults),
      shortcutPreferences(platform.defaults),
      shortcuts(platform.hotKeys),
      autoEnabled(platform.defaults.boolValue("autoEnabled").value_or(false)),
      diagnostics(diagnosticsRequested(platform.process)),
      excluded(defaultExclusions()),
      platform_(platform),
      queue_(platform.mainQueue),
      keyboard_(platform.keyboard),
      accessibility_(platform.accessibility),
      inputSources_(platform.inputSources),
      workspace_(platform.workspace),
      userInterface_(platform.userInterface),
      process_(platform.process),
      spellChecker_(platform.spellChecker) {}

App::~App() {
    // Stop the monitoring thread before anything it might post to is gone;
    // work already queued finds the token expired.
    tap.reset();
    alive_.reset();
}

void App::later(double seconds, std::function<void()> work) {
    auto run = [alive = std::weak_ptr<int>(alive_), work = std::move(work)] {
        if (alive.lock()) work();
    };
    if (seconds > 0) {
        queue_.postAfter(seconds, std::move(run));
    } else {
        queue_.post(std::move(run));
    }
}

std::optional<std::string> App::frontmostBundleIdentifier() {
    std::optional<RunningApplication> front = workspace_.frontmostApplication();
    if (!front) return std::nullopt;
    return front->bundleIdentifier;
}

void App::report(std::string_view message, bool failure) {
    std::string line = "[Koravel] ";
    line += message;
    process_.writeErrorLine(line);
    if (info) info->setTitle(std::string(message));
    updateIndicator();
    if (status && status->hasButton()) {
        status->setToolTip(status->toolTip() + "\n" + std::string(message));
        // The message's line leaves the tool tip a second later.
        queue_.postAfter(kReportLineSeconds, [self = weak()] {
            if (auto app = self.lock()) app->updateIndicator();
        });
    }
    if (failure) userInterface_.playAlertSound();
}

void App::updateIndicator() {
    std::string label = "\u2014";
    if (std::optional<InputSource> current = inputSources_.current();
        current && !current->languages.empty()) {
        label = current->languages.front();
        for (char& c : label)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string text;
    std::string symbol;
    if (keyboardConflict) {
        text = "Конфликт: завершите Lang Switcher";
        symbol = "exclamationmark.circle";
    } else if (!accessibility_.isTrusted() || !keyboard_.mayListen()) {
        text = "Нужны разрешения macOS";
        symbol = "exclamationmark.circle";
    } else if (paused) {
        text = "Пауза";
        symbol = "pause.circle";
    } else if (autoEnabled) {
        text = "Автоисправление включено";
        symbol = "bolt.circle.fill";
    } else {
        text = "Ручное исправление";
        symbol = "hand.point.up";
    }
    if (autoItem) autoItem->setChecked(autoEnabled);
    if (!status) return;
    status->setTitle("⇧⇧ " + label);
    status->setImage(symbol, text);
    status->setImagePosition(ImagePosition::imageLeading);
    status->setToolTip("Koravel · " + label + " · " + text +
                       "\nНажмите, чтобы открыть настройки и отмену");
    status->setAccessibilityLabel("Koravel, " + label + ", " + text);
}

}  // namespace koravel
