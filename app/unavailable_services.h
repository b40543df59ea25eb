#pragma once

// Stand-ins for the desktop services the Linux backend does not provide yet:
// text access (AT-SPI), the workspace beyond the process list, and login items
// (XDG autostart). Each answers as the interface says it fails, so the program
// runs, shows what it lacks and corrects nothing it cannot reach.

#include <functional>
#include <optional>
#include <string>

#include "platform/accessibility.h"
#include "platform/login_items.h"
#include "platform/processes.h"
#include "platform/workspace.h"

namespace koravel {

// No accessibility service: never trusted, every element unreadable.
class UnavailableAccessibility final : public Accessibility {
  public:
    bool isTrusted() override { return false; }
    void promptForTrust() override {}
    ElementRef applicationElement(int32_t) override { return nullptr; }
    std::optional<AccessibilityValue> copyAttribute(const ElementRef&, std::string_view) override {
        return std::nullopt;
    }
    bool setAttribute(const ElementRef&, std::string_view, const AccessibilityValue&) override {
        return false;
    }
    bool isAttributeSettable(const ElementRef&, std::string_view) override { return false; }
    bool performAction(const ElementRef&, std::string_view) override { return false; }
};

// The running applications from the process list; no frontmost application,
// no launch notifications; web addresses open through xdg-open.
class ProcessListWorkspace final : public Workspace {
  public:
    ProcessListWorkspace(Processes& processes, std::optional<std::string> bundleIdentifier)
        : processes_(processes), bundleIdentifier_(std::move(bundleIdentifier)) {}

    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
    std::vector<RunningApplication> runningApplications() override { return {}; }
    std::vector<RunningApplication> runningApplications(
        std::string_view bundleIdentifier) override {
        return processes_.runningApplications(std::string(bundleIdentifier));
    }
    std::optional<RunningApplication> runningApplication(int32_t pid) override {
        return processes_.runningApplication(pid);
    }
    Subscription observeLaunches(std::function<void(const RunningApplication&)>) override {
        return {};
    }
    Subscription observeTerminations(std::function<void(const RunningApplication&)>) override {
        return {};
    }
    bool openURL(std::string_view url) override;
    void openFile(const std::string& path, const std::string& applicationPath,
                  std::function<void(const OpenResult&)> completion) override;
    bool activate(int32_t) override { return false; }
    std::optional<std::string> mainBundleIdentifier() override { return bundleIdentifier_; }
    bool launchedAsLoginItem() override { return false; }

  private:
    Processes& processes_;
    std::optional<std::string> bundleIdentifier_;
};

// No login-item service.
class UnavailableLoginItems final : public LoginItems {
  public:
    LoginItemStatus status() override { return LoginItemStatus::notFound; }
    bool registerMainApp() override { return false; }
    bool unregisterMainApp() override { return false; }
};

}  // namespace koravel
