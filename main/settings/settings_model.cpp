#include "main/settings/settings_model.h"

#include "main/app/app.h"
#include "main/app/shell_texts.h"
#include "main/base/checked.h"

namespace koravel {

namespace {

constexpr const char* kCorrectionTaken =
    "⌃⌥Пробел занят другой программой. Выберите другое сочетание или освободите его.";
constexpr const char* kUndoTaken =
    "⌃⌥Z занят другой программой. Отмена остаётся доступной в меню ⇧⇧.";

}  // namespace

SettingsModel::SettingsModel(App& app) : app_(app.weak()) {
    refresh();
}

void SettingsModel::setShown(bool shown) {
    if (!shown) {
        timer_.reset();
        return;
    }
    auto app = app_.lock();
    if (!app || timer_) return;
    refresh();  // what changed while it was hidden
    timer_ = app->platform().mainQueue.repeating(1.0, [alive = std::weak_ptr<int>(alive_), this] {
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
    auto app = app_.lock();
    if (!app) return;
    Platform& platform = app->platform();
    assign(automatic_, app->autoEnabled, Property::automatic);
    assign(paused_, app->paused, Property::paused);
    assign(accessibility_, platform.accessibility.isTrusted(), Property::accessibility);
    assign(monitoring_, platform.keyboard.mayListen(), Property::monitoring);
    assign(appModes_, app->preferences.appModes(), Property::appModes);
    assign(ignoredWords_, app->preferences.ignoredWords(), Property::ignoredWords);
    assign(knownWords_, app->preferences.knownWords(), Property::knownWords);
    assign(launchAtLogin_, platform.loginItems.status() == LoginItemStatus::enabled,
           Property::launchAtLogin);
    assign(loginNeedsApproval_, platform.loginItems.status() == LoginItemStatus::requiresApproval,
           Property::loginNeedsApproval);
    assign(correctionShortcut_, app->shortcutPreferences.correction(),
           Property::correctionShortcut);
    assign(keyboardUndo_, app->shortcutPreferences.keyboardUndo(), Property::keyboardUndo);
}

void SettingsModel::setAutomatic(bool on) {
    if (auto app = app_.lock(); app && app->autoEnabled != on) app->toggleAuto();
    refresh();
}

void SettingsModel::setPaused(bool on) {
    if (auto app = app_.lock(); app && app->paused != on) app->togglePause();
    refresh();
}

void SettingsModel::setMode(const std::string& raw, const std::string& bundle) {
    if (auto app = app_.lock()) {
        app->preferences.setMode(appCorrectionMode(raw), bundle);
        checkedIncrement(app->autoGeneration);
    }
    refresh();
}

bool SettingsModel::addWord(const std::u16string& word) {
    auto app = app_.lock();
    const bool accepted = app && app->preferences.addIgnoredWord(word);
    refresh();
    return accepted;
}

bool SettingsModel::addKnownWord(const std::u16string& word) {
    auto app = app_.lock();
    const bool accepted = app && app->preferences.addKnownWord(word);
    refresh();
    return accepted;
}

void SettingsModel::removeWord(const std::u16string& word) {
    if (auto app = app_.lock()) app->preferences.removeIgnoredWord(word);
    refresh();
}

void SettingsModel::removeKnownWord(const std::u16string& word) {
    if (auto app = app_.lock()) app->preferences.removeKnownWord(word);
    refresh();
}

void SettingsModel::setShortcut(CorrectionShortcut shortcut) {
    auto app = app_.lock();
    if (!app) return;
    if (app->shortcuts.setCorrection(shortcut)) {
        app->shortcutPreferences.setCorrection(shortcut);
        app->detector.reset();
        checkedIncrement(app->autoGeneration);
        assign(shortcutError_, std::string(), Property::shortcutError);
    } else {
        assign(shortcutError_, std::string(kCorrectionTaken), Property::shortcutError);
    }
    refresh();
}

void SettingsModel::setKeyboardUndo(bool on) {
    auto app = app_.lock();
    if (!app) return;
    if (app->shortcuts.setUndo(on)) {
        app->shortcutPreferences.setKeyboardUndo(on);
        assign(shortcutError_, std::string(), Property::shortcutError);
    } else {
        assign(shortcutError_, std::string(kUndoTaken), Property::shortcutError);
    }
    refresh();
}

void SettingsModel::setLogin(bool on) {
    auto app = app_.lock();
    if (!app) return;
    LoginItems& loginItems = app->platform().loginItems;
    const bool changed = on ? loginItems.registerMainApp() : loginItems.unregisterMainApp();
    if (!changed) {
        app->platform().userInterface.runModal(
            Alert{"Не удалось изменить автозапуск",
                  "Проверьте раздел «Основные → Объекты входа» в настройках macOS.",
                  {}});
    }
    refresh();
}

void SettingsModel::openMonitoring() {
    if (auto app = app_.lock()) app->platform().workspace.openURL(shell::kInputMonitoringPane);
}

void SettingsModel::permissions() {
    if (auto app = app_.lock()) app->permissions();
}

void SettingsModel::help() {
    if (auto app = app_.lock()) app->help();
}

std::vector<RunningApplication> SettingsModel::runningApplications() {
    auto app = app_.lock();
    if (!app) return {};
    return app->platform().workspace.runningApplications();
}

std::optional<std::string> SettingsModel::mainBundleIdentifier() {
    auto app = app_.lock();
    if (!app) return std::nullopt;
    return app->platform().workspace.mainBundleIdentifier();
}

}  // namespace koravel
