#pragma once

// Shared pieces of the Qt view tests: one offscreen QApplication for the whole
// run, a settings view model that behaves like the application's (its setters
// refresh and notify, hot keys and login items can be made to fail) and
// helpers that read what a widget tree shows.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "main/rules/correction_preferences.h"
#include "ui/qt/settings_view_model.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace koravel::ui::testing {

inline QApplication& application() {
    static QApplication* app = [] {
        // Never open real windows from a unit test, whatever DISPLAY says.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "koravel_unit_qtui";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Runs queued deletions, so that rows replaced by a refresh are really gone.
inline void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class FakeSettingsModel final : public SettingsViewModel {
  public:
    // State, as the application would report it.
    bool automatic_ = false;
    bool paused_ = false;
    bool accessibility_ = true;
    bool monitoring_ = true;
    AppModes appModes_;
    std::vector<std::u16string> ignoredWords_;
    KnownWords knownWords_;
    bool launchAtLogin_ = false;
    bool loginNeedsApproval_ = false;
    CorrectionShortcut correctionShortcut_ = CorrectionShortcut::doubleShift;
    bool keyboardUndo_ = false;
    LayoutToggleKey toggleKey_ = LayoutToggleKey::altShift;
    std::string shortcutError_;
    std::vector<std::string> notices_;
    std::vector<RunningApplication> running_;
    std::optional<std::string> ownIdentifier_ = "local.ardel.Koravel";

    // Faults to inject.
    bool correctionChordTaken_ = false;
    bool undoChordTaken_ = false;
    bool refuseAutomatic_ = false;
    bool loginFails_ = false;

    // Every setter and action, in call order.
    std::vector<std::string> calls;

    // Tells the views that the properties were assigned (the one-second refresh).
    void notify() {
        auto observers = observers_;
        for (auto& [id, changed] : observers)
            changed();
    }

    bool automatic() const override { return automatic_; }
    bool paused() const override { return paused_; }
    bool accessibility() const override { return accessibility_; }
    bool monitoring() const override { return monitoring_; }
    AppModes appModes() const override { return appModes_; }
    std::vector<std::u16string> ignoredWords() const override { return ignoredWords_; }
    KnownWords knownWords() const override { return knownWords_; }
    bool launchAtLogin() const override { return launchAtLogin_; }
    bool loginNeedsApproval() const override { return loginNeedsApproval_; }
    CorrectionShortcut correctionShortcut() const override { return correctionShortcut_; }
    bool keyboardUndo() const override { return keyboardUndo_; }
    LayoutToggleKey toggleKey() const override { return toggleKey_; }
    std::string shortcutError() const override { return shortcutError_; }
    std::vector<std::string> notices() const override { return notices_; }

    // Every setShown, in order.
    std::vector<bool> shown;
    void setShown(bool on) override { shown.push_back(on); }

    Subscription observe(std::function<void()> changed) override {
        const int id = nextObserver_++;
        observers_.emplace(id, std::move(changed));
        return Subscription([this, id] { observers_.erase(id); });
    }
    std::size_t observerCount() const { return observers_.size(); }

    void setAutomatic(bool on) override {
        calls.push_back(on ? "setAutomatic(true)" : "setAutomatic(false)");
        if (!refuseAutomatic_) automatic_ = on;
        notify();
    }
    void setPaused(bool on) override {
        calls.push_back(on ? "setPaused(true)" : "setPaused(false)");
        paused_ = on;
        notify();
    }
    void setMode(const std::string& raw, const std::string& bundle) override {
        calls.push_back("setMode(" + raw + ", " + bundle + ")");
        if (auto mode = appCorrectionMode(raw)) {
            if (!CorrectionPreferences::protectedApps().contains(bundle)) {
                appModes_.insert_or_assign(bundle, *mode);
            }
        } else {
            appModes_.erase(bundle);
        }
        notify();
    }
    bool addWord(const std::u16string& word) override {
        calls.push_back("addWord(" + QString::fromStdU16String(word).toStdString() + ")");
        const bool ok = validWord(word);
        if (ok &&
            std::find(ignoredWords_.begin(), ignoredWords_.end(), word) == ignoredWords_.end()) {
            ignoredWords_.push_back(word);
            std::sort(ignoredWords_.begin(), ignoredWords_.end());
        }
        notify();
        return ok;
    }
    bool addKnownWord(const std::u16string& word) override {
        calls.push_back("addKnownWord(" + QString::fromStdU16String(word).toStdString() + ")");
        const bool ok = validWord(word);
        if (ok) {
            const bool cyrillic = word.front() >= u'\u0400' && word.front() <= u'\u04FF';
            knownWords_.insert_or_assign(word, cyrillic ? "ru" : "en");
        }
        notify();
        return ok;
    }
    void removeWord(const std::u16string& word) override {
        calls.push_back("removeWord(" + QString::fromStdU16String(word).toStdString() + ")");
        std::erase(ignoredWords_, word);
        notify();
    }
    void removeKnownWord(const std::u16string& word) override {
        calls.push_back("removeKnownWord(" + QString::fromStdU16String(word).toStdString() + ")");
        knownWords_.erase(word);
        notify();
    }
    void setShortcut(CorrectionShortcut shortcut) override {
        calls.push_back("setShortcut(" + std::string(rawValue(shortcut)) + ")");
        if (correctionChordTaken_ && shortcut == CorrectionShortcut::controlOptionSpace) {
            shortcutError_ =
                "Ctrl+Alt+Пробел занят другой программой. Выберите другое сочетание или освободите "
                "его.";
        } else {
            correctionShortcut_ = shortcut;
            shortcutError_.clear();
        }
        notify();
    }
    void setKeyboardUndo(bool on) override {
        calls.push_back(on ? "setKeyboardUndo(true)" : "setKeyboardUndo(false)");
        if (undoChordTaken_ && on) {
            shortcutError_ =
                "Ctrl+Alt+Z занят другой программой. Отмена остаётся доступной в меню Koravel.";
        } else {
            keyboardUndo_ = on;
            shortcutError_.clear();
        }
        notify();
    }
    void setToggleKey(LayoutToggleKey key) override {
        calls.push_back("setToggleKey(" + std::string(rawValue(key)) + ")");
        toggleKey_ = key;
        notify();
    }
    void setLogin(bool on) override {
        calls.push_back(on ? "setLogin(true)" : "setLogin(false)");
        if (!loginFails_) launchAtLogin_ = on;
        notify();
    }
    void openMonitoring() override { calls.push_back("openMonitoring()"); }
    void permissions() override { calls.push_back("permissions()"); }
    void help() override { calls.push_back("help()"); }
    std::vector<RunningApplication> runningApplications() override { return running_; }
    std::optional<std::string> mainBundleIdentifier() override { return ownIdentifier_; }

  private:
    static bool validWord(const std::u16string& word) {
        return !word.empty() && word.size() <= 100 &&
               std::none_of(word.begin(), word.end(), [](char16_t c) { return c == u' '; });
    }

    std::map<int, std::function<void()>> observers_;
    int nextObserver_ = 0;
};

inline RunningApplication app(std::string id, std::optional<std::string> name,
                              ActivationPolicy policy = ActivationPolicy::regular) {
    RunningApplication running;
    running.bundleIdentifier = std::move(id);
    running.localizedName = std::move(name);
    running.activationPolicy = policy;
    return running;
}

// The texts a person sees in the tree: labels, buttons, placeholders, combo entries.
inline QStringList visibleTexts(const QWidget* root) {
    QStringList texts;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root)) continue;
        if (auto* label = qobject_cast<const QLabel*>(widget)) {
            if (!label->text().isEmpty()) texts << label->text();
        } else if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            if (!button->text().isEmpty()) texts << button->text();
        } else if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            if (!edit->placeholderText().isEmpty()) texts << edit->placeholderText();
        } else if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        }
    }
    return texts;
}

inline QStringList comboTexts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// The visible button with this text; null when there is none or more than one.
inline QAbstractButton* button(const QWidget* root, const QString& text) {
    QAbstractButton* found = nullptr;
    for (QAbstractButton* candidate : root->findChildren<QAbstractButton*>()) {
        if (candidate->text() != text || !candidate->isVisibleTo(root)) continue;
        if (found) return nullptr;
        found = candidate;
    }
    return found;
}

// Chooses a combo entry as a person would (the `activated` path).
inline void choose(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

}  // namespace koravel::ui::testing
