#pragma once

// The settings window's content: a sidebar and the overview page (state of the
// program, the example card, the switches, the permissions, the footer), and
// the rules sheet over it. Everything shown comes from the view model and is
// read again on each of its change notifications.

#include <QPointer>
#include <QWidget>

#include "platform/subscription.h"
#include "ui/qt/rules_view.h"
#include "ui/qt/settings_view_model.h"

class QLabel;
class QPushButton;

namespace koravel::ui {

class EngineStatusLine;
class ExampleText;
class KeyCap;
class PermissionRow;
class StatusPill;
class ToggleSwitch;

class SettingsView final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 872;
    static constexpr int kHeight = 628;
    static constexpr int kSidebarWidth = 188;

    explicit SettingsView(SettingsViewModel& model, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The example card shows the converted text.
    bool converted() const { return converted_; }
    void setConverted(bool converted);
    // The rules sheet is open.
    bool showRules() const { return showRules_; }
    void setShowRules(bool show);
    RulesView* rules() const { return rules_; }

    // Reads every shown value from the model again.
    void sync();

    StatusPill* pill() const { return pill_; }
    QLabel* shortcutLine() const { return shortcutLine_; }
    ExampleText* example() const { return example_; }
    KeyCap* keyCap() const { return keyCap_; }
    ToggleSwitch* automaticSwitch() const { return automatic_; }
    ToggleSwitch* pauseSwitch() const { return pause_; }
    PermissionRow* accessibilityRow() const { return accessibilityRow_; }
    PermissionRow* monitoringRow() const { return monitoringRow_; }
    // The model's notices, one a line; hidden when there are none.
    QLabel* notices() const { return notices_; }
    // The input method's state; hidden while it does not run.
    EngineStatusLine* engineLine() const { return engine_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  protected:
    // The model follows the system only while the window is on screen.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* buildSidebar();
    QWidget* buildOverview();
    QWidget* buildHeader();
    QWidget* buildExample();
    QWidget* buildSettings();
    QWidget* buildPermissions();
    QWidget* buildFooter();
    QWidget* setting(const QString& title, const QString& subtitle, const char* icon,
                     ToggleSwitch*& toggle);

    SettingsViewModel& model_;
    bool converted_ = false;
    bool showRules_ = false;

    QWidget* content_ = nullptr;
    QWidget* overlay_ = nullptr;
    QPointer<RulesView> rules_;
    StatusPill* pill_ = nullptr;
    QLabel* shortcutLine_ = nullptr;
    ExampleText* example_ = nullptr;
    KeyCap* keyCap_ = nullptr;
    ToggleSwitch* automatic_ = nullptr;
    ToggleSwitch* pause_ = nullptr;
    PermissionRow* accessibilityRow_ = nullptr;
    PermissionRow* monitoringRow_ = nullptr;
    QLabel* notices_ = nullptr;
    EngineStatusLine* engine_ = nullptr;

    // Last, so that it is cancelled before the widgets go.
    Subscription subscription_;
};

// The window's dark palette, shared with the rules sheet. (A stylesheet on an
// ancestor would stop the palette from reaching fields and pickers, so styles
// are set on the buttons themselves.)
void applyDarkLook(QWidget* root);

enum class ButtonLook { plain, prominent, sidebar, link };
void styleButton(QPushButton* button, ButtonLook look);

}  // namespace koravel::ui
