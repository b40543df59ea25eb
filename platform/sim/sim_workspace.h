#pragma once

// The simulated process table: applications with windows and text fields, the
// frontmost application, launch and termination notifications, and the
// workspace operations (open, activate) as the program sees them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_text_element.h"
#include "platform/workspace.h"

namespace koravel::sim {

class SimWindow {
  public:
    SimWindow(uint64_t id, std::u16string title) : title(std::move(title)), id_(id) {}
    uint64_t id() const { return id_; }

    std::u16string title;
    std::optional<std::u16string> document;  // the document's address, if any
    std::vector<std::shared_ptr<SimTextElement>> elements;
    std::shared_ptr<SimTextElement> focused;  // the window's focused field

  private:
    uint64_t id_;
};

class SimApplication {
  public:
    SimApplication(SimClock& clock, std::function<uint64_t()> nextId, RunningApplication info);

    RunningApplication info;
    // Whether the application answers accessibility requests at all.
    bool accessible = true;
    // Whether it takes keys posted to its process.
    bool acceptsPostedKeys = true;
    // Whether a terminal of it reads a password (echo off at a sudo prompt).
    bool readsPassword = false;

    int32_t pid() const { return info.pid; }

    SimWindow& addWindow(std::u16string title, std::optional<std::u16string> document = {});
    // A text field in the window (the application's first window, made if needed);
    // the first field of a window becomes its focused one.
    SimTextElement& addField(std::u16string value = {}, SimWindow* window = nullptr,
                             std::u16string role = std::u16string(ax::kTextAreaRole));

    const std::vector<std::shared_ptr<SimWindow>>& windows() const { return windows_; }
    std::shared_ptr<SimWindow> focusedWindow() const { return focusedWindow_; }
    void focusWindow(const SimWindow& window);
    // The focused field of the focused window; null when none.
    std::shared_ptr<SimTextElement> focusedElement() const;
    // Focuses the field and its window (a click into it, without the click event).
    void focus(const SimTextElement& element);
    // No field has focus (focus on a button, say).
    void clearFocus();
    void closeWindow(const SimWindow& window);

    std::shared_ptr<SimWindow> findWindow(uint64_t id) const;
    std::shared_ptr<SimTextElement> findElement(uint64_t id) const;

  private:
    SimClock& clock_;
    std::function<uint64_t()> nextId_;
    std::vector<std::shared_ptr<SimWindow>> windows_;
    std::shared_ptr<SimWindow> focusedWindow_;
};

class SimWorkspace final : public Workspace {
  public:
    explicit SimWorkspace(SimClock& clock);

    // Starts an application (a launch notification follows on the main queue). It
    // does not become frontmost by itself.
    SimApplication& launch(std::string bundleIdentifier, std::string name,
                           std::optional<std::string> bundlePath = {},
                           ActivationPolicy policy = ActivationPolicy::regular);
    // Adds an already running process without notification (this program itself).
    SimApplication& addRunning(RunningApplication info);
    // Ends it (a termination notification follows); frontmost passes to nobody.
    void terminate(int32_t pid);
    // The user brings it to the front (or nobody with 0).
    void makeFrontmost(int32_t pid);

    SimApplication* application(int32_t pid);
    SimApplication* frontmost();
    std::shared_ptr<SimApplication> shared(int32_t pid);
    uint64_t nextId() { return ++lastId_; }

    // Faults and records.
    bool openURLFails = false;
    std::vector<std::string> openedURLs;
    // Answers openFile; by default an application whose bundle path matches gets a
    // window titled with the file's name and a field holding the file's text.
    std::function<OpenResult(const std::string& path, const std::string& applicationPath)>
        openFileHandler;
    double openFileDelay = 0.2;
    std::vector<std::pair<std::string, std::string>> openedFiles;
    std::optional<std::string> bundleIdentifier = "local.ardel.Koravel";
    bool loginItemLaunch = false;
    std::vector<int32_t> activations;

    // Workspace
    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) override;
    std::optional<RunningApplication> runningApplication(int32_t pid) override;
    Subscription observeLaunches(std::function<void(const RunningApplication&)> launched) override;
    Subscription observeTerminations(
        std::function<void(const RunningApplication&)> terminated) override;
    bool openURL(std::string_view url) override;
    void openFile(const std::string& path, const std::string& applicationPath,
                  std::function<void(const OpenResult&)> completion) override;
    bool terminalReadsPassword(int32_t pid) override;
    bool activate(int32_t pid) override;
    std::optional<std::string> mainBundleIdentifier() override { return bundleIdentifier; }
    bool launchedAsLoginItem() override { return loginItemLaunch; }

  private:
    using Observers = std::map<uint64_t, std::function<void(const RunningApplication&)>>;
    Subscription observe(std::shared_ptr<Observers> observers,
                         std::function<void(const RunningApplication&)> observer);
    void notify(const std::shared_ptr<Observers>& observers, const RunningApplication& info);
    OpenResult defaultOpen(const std::string& path, const std::string& applicationPath);

    SimClock& clock_;
    uint64_t lastId_ = 0;
    int32_t nextPid_ = 500;
    std::vector<std::shared_ptr<SimApplication>> applications_;
    int32_t frontmost_ = 0;
    std::shared_ptr<Observers> launchObservers_ = std::make_shared<Observers>();
    std::shared_ptr<Observers> terminationObservers_ = std::make_shared<Observers>();
    uint64_t nextObserver_ = 0;
};

}  // namespace koravel::sim
