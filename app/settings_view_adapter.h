#pragma once

// The settings model as the Qt views bind to it. The model notifies once per
// assigned property; the views redraw once per turn of the main queue.

#include <map>
#include <memory>

#include "main/settings/settings_model.h"
#include "platform/main_queue.h"
#include "ui/qt/settings_view_model.h"

namespace koravel {

class SettingsViewAdapter final : public ui::SettingsViewModel {
  public:
    SettingsViewAdapter(SettingsModel& model, MainQueue& queue);
    ~SettingsViewAdapter() override;

    bool automatic() const override { return model_.automatic(); }
    bool paused() const override { return model_.paused(); }
    bool accessibility() const override { return model_.accessibility(); }
    bool monitoring() const override { return model_.monitoring(); }
    AppModes appModes() const override { return model_.appModes(); }
    std::vector<std::u16string> ignoredWords() const override { return model_.ignoredWords(); }
    KnownWords knownWords() const override { return model_.knownWords(); }
    bool launchAtLogin() const override { return model_.launchAtLogin(); }
    bool loginNeedsApproval() const override { return model_.loginNeedsApproval(); }
    CorrectionShortcut correctionShortcut() const override { return model_.correctionShortcut(); }
    bool keyboardUndo() const override { return model_.keyboardUndo(); }
    LayoutToggleKey toggleKey() const override { return model_.toggleKey(); }
    std::string shortcutError() const override { return model_.shortcutError(); }
    std::vector<std::string> notices() const override { return model_.notices(); }

    Subscription observe(std::function<void()> changed) override;
    void setShown(bool shown) override { model_.setShown(shown); }

    void setAutomatic(bool on) override { model_.setAutomatic(on); }
    void setPaused(bool on) override { model_.setPaused(on); }
    void setMode(const std::string& raw, const std::string& bundle) override {
        model_.setMode(raw, bundle);
    }
    bool addWord(const std::u16string& word) override { return model_.addWord(word); }
    bool addKnownWord(const std::u16string& word) override { return model_.addKnownWord(word); }
    void removeWord(const std::u16string& word) override { model_.removeWord(word); }
    void removeKnownWord(const std::u16string& word) override { model_.removeKnownWord(word); }
    void setShortcut(CorrectionShortcut shortcut) override { model_.setShortcut(shortcut); }
    void setKeyboardUndo(bool on) override { model_.setKeyboardUndo(on); }
    void setToggleKey(LayoutToggleKey key) override { model_.setToggleKey(key); }
    void setLogin(bool on) override { model_.setLogin(on); }
    void openMonitoring() override { model_.openMonitoring(); }
    void permissions() override { model_.permissions(); }
    void help() override { model_.help(); }
    std::vector<RunningApplication> runningApplications() override {
        return model_.runningApplications();
    }
    std::optional<std::string> mainBundleIdentifier() override {
        return model_.mainBundleIdentifier();
    }

  private:
    void changed();

    SettingsModel& model_;
    MainQueue& queue_;
    Subscription modelObservation_;
    std::map<uint64_t, std::function<void()>> observers_;
    uint64_t nextObserver_ = 0;
    bool redrawPending_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace koravel
