#include "main/settings/settings_model.h"

#include "main/app/shell.h"
#include "main/base/platform_words.h"

namespace koravel {

namespace {

std::string correctionTaken() {
    return std::string(kWords.correctionChord) +
           " занят другой программой. Выберите другое сочетание или освободите его.";
}

std::string undoTaken() {
    return std::string(kWords.undoChord) +
           " занят другой программой. Отмена остаётся доступной в " + std::string(kWords.menuName) +
           ".";
}

}  // namespace

SettingsModel::SettingsModel(Shell& shell) : shell_(shell.weak()) {
    refresh();
}

void SettingsModel::setShown(bool shown) {
    if (!shown) {
        timer_.reset();
        return;
    }
    auto shell = shell_.lock();
    if (!shell || timer_) return;
    refresh();  // what changed while it was hidden
    timer_ = shell->platform().mainQueue.repeating(1.0, [alive = std::weak_ptr<int>(alive_), this] {
        if (alive.lock()) refresh();
    });
}

SettingsModel::~SettingsModel() {
    alive_.reset();
    timer_.reset();
}

Subscription SettingsModel::observe(std::function<void(Property)> changed) {
    const uint64_t key = ++nextObserver_;
    observers_.emplace(key, std::move(changed));
    return Subscription([alive = std::weak_ptr<int>(alive_), this, key] {
        if (alive.lock()) observers_.erase(key);
    });
}

void SettingsModel::notify(Property property) {
    // An observer may unsubscribe (or subscribe) while being told.
    std::vector<std::function<void(Property)>> current;
    current.reserve(observers_.size());
    for (const auto& [key, observer] : observers_)
        current.push_back(observer);
    for (const auto& observer : current)
        observer(property);
}

void SettingsModel::refresh() {
    auto shell = shell_.lock();
    if (!shell) return;
    Platform& platform = shell->platform();
    assign(automatic_, shell->pipeline().switches().automatic(), Property::automatic);
    assign(paused_, shell->pipeline().switches().paused(), Property::paused);
    assign(accessibility_, platform.accessibility.isTrusted(), Property::accessibility);
    assign(monitoring_, platform.keyboard.mayListen(), Property::monitoring);
    assign(appModes_, shell->pipeline().preferences().appModes(), Property::appModes);
    assign(ignoredWords_, shell->pipeline().preferences().ignoredWords(), Property::ignoredWords);
    assign(knownWords_, shell->pipeline().preferences().knownWords(), Property::knownWords);
    assign(launchAtLogin_, platform.loginItems.status() == LoginItemStatus::enabled,
           Property::launchAtLogin);
    assign(loginNeedsApproval_, platform.loginItems.status() == LoginItemStatus::requiresApproval,
           Property::loginNeedsApproval);
    assign(correctionShortcut_, shell->pipeline().shortcutPreferences().correction(),
           Property::correctionShortcut);
    assign(keyboardUndo_, shell->pipeline().shortcutPreferences().keyboardUndo(),
           Property::keyboardUndo);
    assign(toggleKey_, shell->pipeline().shortcutPreferences().toggleKey(), Property::toggleKey);
    assign(notices_, shell->notices(), Property::notices);
}

void SettingsModel::setAutomatic(bool on) {
    if (auto shell = shell_.lock(); shell && shell->pipeline().switches().automatic() != on)
        shell->toggleAuto();
    refresh();
}

void SettingsModel::setPaused(bool on) {
    if (auto shell = shell_.lock(); shell && shell->pipeline().switches().paused() != on)
        shell->togglePause();
    refresh();
}

void SettingsModel::setMode(const std::string& raw, const std::string& bundle) {
    if (auto shell = shell_.lock()) {
        shell->pipeline().preferences().setMode(appCorrectionMode(raw), bundle);
        shell->pipeline().scheduling().invalidate();
    }
    refresh();
}

bool SettingsModel::addWord(const std::u16string& word) {
    auto shell = shell_.lock();
    const bool accepted = shell && shell->pipeline().preferences().addIgnoredWord(word);
    refresh();
    return accepted;
}

bool SettingsModel::addKnownWord(const std::u16string& word) {
    auto shell = shell_.lock();
    const bool accepted = shell && shell->pipeline().preferences().addKnownWord(word);
    refresh();
    return accepted;
}

void SettingsModel::removeWord(const std::u16string& word) {
    if (auto shell = shell_.lock()) shell->pipeline().preferences().removeIgnoredWord(word);
    refresh();
}

void SettingsModel::removeKnownWord(const std::u16string& word) {
    if (auto shell = shell_.lock()) shell->pipeline().preferences().removeKnownWord(word);
    refresh();
}

void SettingsModel::setShortcut(CorrectionShortcut shortcut) {
    auto shell = shell_.lock();
    if (!shell) return;
    if (shell->shortcuts().setCorrection(shortcut)) {
        shell->pipeline().shortcutPreferences().setCorrection(shortcut);
        shell->pipeline().interrupt();
        assign(shortcutError_, std::string(), Property::shortcutError);
    } else {
        assign(shortcutError_, correctionTaken(), Property::shortcutError);
    }
    refresh();
}

void SettingsModel::setKeyboardUndo(bool on) {
    auto shell = shell_.lock();
    if (!shell) return;
    if (shell->shortcuts().setUndo(on)) {
        shell->pipeline().shortcutPreferences().setKeyboardUndo(on);
        assign(shortcutError_, std::string(), Property::shortcutError);
    } else {
        assign(shortcutError_, undoTaken(), Property::shortcutError);
    }
    refresh();
}

void SettingsModel::setToggleKey(LayoutToggleKey key) {
    // Only the input method acts on it, and it follows the store.
    if (auto shell = shell_.lock()) shell->pipeline().shortcutPreferences().setToggleKey(key);
    refresh();
}

void SettingsModel::setLogin(bool on) {
    auto shell = shell_.lock();
    if (!shell) return;
    LoginItems& loginItems = shell->platform().loginItems;
    const bool changed = on ? loginItems.registerMainApp() : loginItems.unregisterMainApp();
    if (!changed) {
        shell->platform().userInterface.runModal(
            Alert{"Не удалось изменить автозапуск", std::string(kWords.loginFailed), {}});
    }
    refresh();
}

void SettingsModel::openMonitoring() {
    if (auto shell = shell_.lock()) shell->openMonitoring();
}

void SettingsModel::permissions() {
    if (auto shell = shell_.lock()) shell->permissions();
}

void SettingsModel::help() {
    if (auto shell = shell_.lock()) shell->help();
}

std::vector<RunningApplication> SettingsModel::runningApplications() {
    auto shell = shell_.lock();
    if (!shell) return {};
    return shell->platform().workspace.runningApplications();
}

std::optional<std::string> SettingsModel::mainBundleIdentifier() {
    auto shell = shell_.lock();
    if (!shell) return std::nullopt;
    return shell->platform().workspace.mainBundleIdentifier();
}

}  // namespace koravel
