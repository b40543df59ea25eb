#pragma once

// The sheet "Личные правила": per-application modes, the two word lists,
// launch at login and the shortcuts, on four pages. Every change goes through
// the view model; the sheet keeps only what is being typed and chosen.

#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/qt/running_apps.h"
#include "ui/qt/settings_view_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace koravel::ui {

class SegmentedControl;
class ToggleSwitch;

class RulesView final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 650;
    static constexpr int kHeight = 490;
    enum Page { programs = 0, words = 1, launch = 2, keys = 3 };

    RulesView(SettingsViewModel& model, std::function<void()> close, QWidget* parent = nullptr);

    // Reads every shown value from the model again.
    void sync();

    int page() const { return page_; }
    void setPage(int page);
    const std::string& selectedBundle() const { return selectedBundle_; }
    void setSelectedBundle(const std::string& bundle);
    QString word() const;
    bool wordError() const { return wordError_; }
    bool knownWordMode() const { return knownWordMode_; }
    void setKnownWordMode(bool known);
    // Adds the typed word to the list shown.
    void addWord();
    // Whether the keys page offers the input method's own EN/RU switch: only
    // while that engine runs (GNOME on Wayland); hidden at first.
    void setToggleKeyShown(bool shown);

    SegmentedControl* pagePicker() const { return pagePicker_; }
    QComboBox* programPicker() const { return programPicker_; }
    QComboBox* modePicker() const { return modePicker_; }
    QLabel* protectedNote() const { return protectedNote_; }
    QLabel* bundleLabel() const { return bundleLabel_; }
    SegmentedControl* dictionaryPicker() const { return dictionaryPicker_; }
    QLineEdit* wordField() const { return wordField_; }
    QLabel* wordErrorLabel() const { return wordErrorLabel_; }
    ToggleSwitch* loginSwitch() const { return loginSwitch_; }
    QLabel* approvalNote() const { return approvalNote_; }
    QComboBox* shortcutPicker() const { return shortcutPicker_; }
    ToggleSwitch* undoSwitch() const { return undoSwitch_; }
    QLabel* shortcutErrorLabel() const { return shortcutErrorLabel_; }
    QWidget* toggleKeyBlock() const { return toggleKeyBlock_; }
    QComboBox* toggleKeyPicker() const { return toggleKeyPicker_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QWidget* buildPrograms();
    QWidget* buildWords();
    QWidget* buildLaunch();
    QWidget* buildKeys();
    void syncPrograms();
    void syncWords();
    void syncLaunch();
    void syncKeys();
    void showSavedRules(const AppModes& modes);
    void showWords(const std::vector<std::pair<std::u16string, QString>>& words);

    SettingsViewModel& model_;
    std::function<void()> close_;
    int page_ = programs;
    std::string selectedBundle_;
    bool wordError_ = false;
    bool knownWordMode_ = true;

    SegmentedControl* pagePicker_ = nullptr;
    QStackedWidget* pages_ = nullptr;

    QComboBox* programPicker_ = nullptr;
    QWidget* modeBlock_ = nullptr;
    QComboBox* modePicker_ = nullptr;
    QLabel* protectedNote_ = nullptr;
    QLabel* bundleLabel_ = nullptr;
    QVBoxLayout* savedRules_ = nullptr;
    std::vector<AppChoice> shownApps_;
    std::optional<AppModes> shownModes_;

    SegmentedControl* dictionaryPicker_ = nullptr;
    QLabel* explanation_ = nullptr;
    QLineEdit* wordField_ = nullptr;
    QLabel* wordErrorLabel_ = nullptr;
    QVBoxLayout* wordList_ = nullptr;
    std::optional<std::vector<std::pair<std::u16string, QString>>> shownWords_;

    ToggleSwitch* loginSwitch_ = nullptr;
    QLabel* approvalNote_ = nullptr;

    QComboBox* shortcutPicker_ = nullptr;
    ToggleSwitch* undoSwitch_ = nullptr;
    QLabel* shortcutErrorLabel_ = nullptr;
    QWidget* toggleKeyBlock_ = nullptr;
    QComboBox* toggleKeyPicker_ = nullptr;
};

}  // namespace koravel::ui
