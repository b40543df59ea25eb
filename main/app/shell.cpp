// Shell: construction, the status channel and the status indicator.

#include "main/app/shell.h"

#include <algorithm>
#include <cctype>

#include "main/base/platform_words.h"
#include "main/settings/settings_model.h"
#include "main/updater/updater.h"

namespace koravel {

namespace {

// How long a reported message stays as the tool tip's last line.
constexpr double kReportLineSeconds = 1.0;

}  // namespace

Shell::Shell(Platform& platform, CorrectionPipeline& pipeline)
    : platform_(platform), pipeline_(pipeline), shortcuts_(platform.hotKeys) {}

Shell::~Shell() {
    alive_.reset();
}

void Shell::report(std::string_view message, bool failure) {
    std::string line = "[Koravel] ";
    line += message;
    platform_.process.writeErrorLine(line);
    if (info_) info_->setTitle(std::string(message));
    updateIndicator();
    if (status_ && status_->hasButton()) {
        status_->setToolTip(status_->toolTip() + "\n" + std::string(message));
        // The message's line leaves the tool tip a second later.
        platform_.mainQueue.postAfter(kReportLineSeconds, [self = weak()] {
            if (auto shell = self.lock()) shell->updateIndicator();
        });
    }
    if (failure) platform_.userInterface.playAlertSound();
}

void Shell::tellUser(std::string_view message) {
    if (!addNotice(message)) return;
    report(message, true);
    platform_.notifications.post("Koravel", std::string(message));
}

bool Shell::addNotice(std::string_view message) {
    if (std::find(notices_.begin(), notices_.end(), message) != notices_.end()) return false;
    notices_.emplace_back(message);
    if (settingsModel_) settingsModel_->refresh();
    return true;
}

void Shell::updateIndicator() {
    std::string label = "\u2014";
    if (std::optional<InputSource> current = platform_.inputSources.current();
        current && !current->languages.empty()) {
        label = current->languages.front();
        for (char& c : label)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const Switches& switches = pipeline_.switches();
    std::string text;
    std::string symbol;
    if (switches.keyboardConflict()) {
        text = "Конфликт: завершите Lang Switcher";
        symbol = "exclamationmark.circle";
    } else if (!platform_.accessibility.isTrusted() || !platform_.keyboard.mayListen()) {
        text = std::string(kWords.needsPermissions);
        symbol = "exclamationmark.circle";
    } else if (switches.paused()) {
        text = "Пауза";
        symbol = "pause.circle";
    } else if (switches.automatic()) {
        text = "Автоисправление включено";
        symbol = "bolt.circle.fill";
    } else {
        text = "Ручное исправление";
        symbol = "hand.point.up";
    }
    if (autoItem_) autoItem_->setChecked(switches.automatic());
    if (!status_) return;
    status_->setTitle("⇧⇧ " + label);
    status_->setImage(symbol, text);
    status_->setImagePosition(ImagePosition::imageLeading);
    status_->setToolTip("Koravel · " + label + " · " + text +
                        "\nНажмите, чтобы открыть настройки и отмену");
    status_->setAccessibilityLabel("Koravel, " + label + ", " + text);
}

}  // namespace koravel
