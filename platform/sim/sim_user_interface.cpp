#include "platform/sim/sim_user_interface.h"

#include "main/settings/settings_model.h"

namespace koravel::sim {

bool SimMenuItem::choose() {
    if (!action_) return false;
    // The action may retitle or replace items: keep it alive while it runs.
    auto action = action_;
    action();
    return true;
}

std::shared_ptr<MenuItem> SimMenu::addItem(const std::string& title, std::function<void()> action) {
    auto item = std::make_shared<SimMenuItem>(title, std::move(action));
    items_.push_back(item);
    return item;
}

void SimMenu::addSeparator() {
    items_.push_back(std::make_shared<SimMenuItem>("", nullptr, true));
}

SimMenuItem* SimMenu::find(const std::string& title) const {
    for (const auto& item : items_) {
        if (!item->isSeparator() && item->title() == title) return item.get();
    }
    return nullptr;
}

std::vector<std::string> SimMenu::titles() const {
    std::vector<std::string> result;
    for (const auto& item : items_)
        result.push_back(item->isSeparator() ? "---" : item->title());
    return result;
}

void SimStatusItem::setTitle(const std::string& value) {
    if (button_) title = value;
}

bool SimStatusItem::setImage(const std::string& symbol, const std::string& description) {
    if (!button_) return false;
    symbolName = symbol;
    imageDescription = symbol.empty() ? std::string() : description;
    return !symbol.empty();
}

void SimStatusItem::setImagePosition(ImagePosition position) {
    if (button_) imagePosition = position;
}

void SimStatusItem::setToolTip(const std::string& value) {
    if (button_) currentToolTip = value;
}

void SimStatusItem::setAccessibilityLabel(const std::string& label) {
    if (button_) accessibilityLabel = label;
}

std::shared_ptr<StatusItem> SimUserInterface::createStatusItem() {
    if (!statusBarAvailable) return nullptr;
    statusItem_ = std::make_shared<SimStatusItem>(statusItemHasButton);
    return statusItem_;
}

int SimUserInterface::runModal(const Alert& alert) {
    alerts.push_back(alert);
    if (whileAlertShown) whileAlertShown(alert);
    int answer = 0;
    if (!alertAnswers.empty()) {
        answer = alertAnswers.front();
        alertAnswers.pop_front();
    }
    return answer;
}

namespace {

// Shown until the test closes it (SimUserInterface::closeSettingsWindow).
class SimSettingsWindow final : public SettingsWindow {
  public:
    SimSettingsWindow(SimUserInterface& ui, SettingsModel& model) : ui_(ui), model_(model) {}
    void show() override {
        ++ui_.settingsWindowShown;
        model_.setShown(true);
    }
    void setClosedHandler(std::function<void()> closed) override { closed_ = std::move(closed); }
    void close() {
        model_.setShown(false);
        if (closed_) closed_();
    }

    const std::shared_ptr<int> alive = std::make_shared<int>(0);

  private:
    SimUserInterface& ui_;
    SettingsModel& model_;
    std::function<void()> closed_;
};

}  // namespace

std::unique_ptr<SettingsWindow> SimUserInterface::createSettingsWindow(SettingsModel& model) {
    ++settingsWindowsCreated;
    auto window = std::make_unique<SimSettingsWindow>(*this, model);
    closeSettings_ = [alive = std::weak_ptr<int>(window->alive), window = window.get()] {
        if (alive.lock()) window->close();
    };
    return window;
}

bool SimUserInterface::closeSettingsWindow() {
    if (!closeSettings_) return false;
    closeSettings_();
    return true;
}

void SimUserInterface::activate() {
    ++activations;
    if (onActivate) onActivate();
}

}  // namespace koravel::sim
