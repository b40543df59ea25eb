// Shell: construction, the status channel and the status indicator.

#include "main/app/shell.h"

#include <cctype>

#include "main/settings/settings_model.h"
#include "main/updater/updater.h"

namespace koravel {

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
    }
    if (failure) platform_.userInterface.playAlertSound();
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
        text = "Нужны разрешения macOS";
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
