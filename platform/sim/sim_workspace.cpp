#include "platform/sim/sim_workspace.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/sim/sim_text.h"

namespace koravel::sim {

SimApplication::SimApplication(SimClock& clock, std::function<uint64_t()> nextId,
                               RunningApplication info)
    : info(std::move(info)), clock_(clock), nextId_(std::move(nextId)) {}

SimWindow& SimApplication::addWindow(std::u16string title, std::optional<std::u16string> document) {
    auto window = std::make_shared<SimWindow>(nextId_(), std::move(title));
    window->document = std::move(document);
    windows_.push_back(window);
    if (!focusedWindow_) focusedWindow_ = window;
    return *window;
}

SimTextElement& SimApplication::addField(std::u16string value, SimWindow* window,
                                         std::u16string role) {
    if (!window) window = windows_.empty() ? &addWindow(u"Untitled") : windows_.front().get();
    auto element = std::make_shared<SimTextElement>(clock_, nextId_(), std::move(role));
    if (!value.empty()) element->load(std::move(value));
    window->elements.push_back(element);
    if (!window->focused) window->focused = element;
    return *element;
}

void SimApplication::focusWindow(const SimWindow& window) {
    if (auto found = findWindow(window.id())) focusedWindow_ = found;
}

std::shared_ptr<SimTextElement> SimApplication::focusedElement() const {
    return focusedWindow_ ? focusedWindow_->focused : nullptr;
}

void SimApplication::focus(const SimTextElement& element) {
    for (const auto& window : windows_) {
        for (const auto& candidate : window->elements) {
            if (candidate->id() == element.id()) {
                focusedWindow_ = window;
                window->focused = candidate;
                return;
            }
        }
    }
}

void SimApplication::clearFocus() {
    if (focusedWindow_) focusedWindow_->focused = nullptr;
}

void SimApplication::closeWindow(const SimWindow& window) {
    std::erase_if(windows_, [&](const auto& w) { return w->id() == window.id(); });
    if (focusedWindow_ && focusedWindow_->id() == window.id()) {
        focusedWindow_ = windows_.empty() ? nullptr : windows_.front();
    }
}

std::shared_ptr<SimWindow> SimApplication::findWindow(uint64_t id) const {
    for (const auto& window : windows_) {
        if (window->id() == id) return window;
    }
    return nullptr;
}

std::shared_ptr<SimTextElement> SimApplication::findElement(uint64_t id) const {
    for (const auto& window : windows_) {
        for (const auto& element : window->elements) {
            if (element->id() == id) return element;
        }
    }
    return nullptr;
}

SimWorkspace::SimWorkspace(SimClock& clock) : clock_(clock) {}

SimApplication& SimWorkspace::addRunning(RunningApplication info) {
    auto app = std::make_shared<SimApplication>(
        clock_, [this] { return nextId(); }, std::move(info));
    applications_.push_back(app);
    return *app;
}

SimApplication& SimWorkspace::launch(std::string bundleIdentifier, std::string name,
                                     std::optional<std::string> bundlePath,
                                     ActivationPolicy policy) {
    RunningApplication info{nextPid_++, std::move(bundleIdentifier), std::move(name),
                            std::move(bundlePath), policy};
    SimApplication& app = addRunning(info);
    notify(launchObservers_, info);
    return app;
}

void SimWorkspace::terminate(int32_t pid) {
    auto found = std::find_if(applications_.begin(), applications_.end(),
                              [&](const auto& app) { return app->pid() == pid; });
    if (found == applications_.end()) return;
    RunningApplication info = (*found)->info;
    applications_.erase(found);
    if (frontmost_ == pid) frontmost_ = 0;
    notify(terminationObservers_, info);
}

void SimWorkspace::makeFrontmost(int32_t pid) {
    frontmost_ = application(pid) ? pid : 0;
}

SimApplication* SimWorkspace::application(int32_t pid) {
    return shared(pid).get();
}

std::shared_ptr<SimApplication> SimWorkspace::shared(int32_t pid) {
    for (const auto& app : applications_) {
        if (app->pid() == pid) return app;
    }
    return nullptr;
}

SimApplication* SimWorkspace::frontmost() {
    return frontmost_ ? application(frontmost_) : nullptr;
}

std::optional<RunningApplication> SimWorkspace::frontmostApplication() {
    if (auto* app = frontmost()) return app->info;
    return std::nullopt;
}

std::vector<RunningApplication> SimWorkspace::runningApplications() {
    std::vector<RunningApplication> result;
    for (const auto& app : applications_)
        result.push_back(app->info);
    return result;
}

std::vector<RunningApplication> SimWorkspace::runningApplications(
    std::string_view bundleIdentifier) {
    std::vector<RunningApplication> result;
    for (const auto& app : applications_) {
        if (app->info.bundleIdentifier == bundleIdentifier) result.push_back(app->info);
    }
    return result;
}

std::optional<RunningApplication> SimWorkspace::runningApplication(int32_t pid) {
    if (auto* app = application(pid)) return app->info;
    return std::nullopt;
}

Subscription SimWorkspace::observe(std::shared_ptr<Observers> observers,
                                   std::function<void(const RunningApplication&)> observer) {
    uint64_t key = ++nextObserver_;
    (*observers)[key] = std::move(observer);
    std::weak_ptr<Observers> weak = observers;
    return Subscription([weak, key] {
        if (auto live = weak.lock()) live->erase(key);
    });
}

Subscription SimWorkspace::observeLaunches(
    std::function<void(const RunningApplication&)> launched) {
    return observe(launchObservers_, std::move(launched));
}

Subscription SimWorkspace::observeTerminations(
    std::function<void(const RunningApplication&)> terminated) {
    return observe(terminationObservers_, std::move(terminated));
}

void SimWorkspace::notify(const std::shared_ptr<Observers>& observers,
                          const RunningApplication& info) {
    // Delivered on the main queue, to whoever observes at delivery time.
    std::weak_ptr<Observers> weak = observers;
    clock_.post([weak, info] {
        auto live = weak.lock();
        if (!live) return;
        std::vector<uint64_t> keys;
        for (const auto& [key, observer] : *live)
            keys.push_back(key);
        for (uint64_t key : keys) {
            auto found = live->find(key);
            if (found != live->end()) {
                auto observer = found->second;
                observer(info);
            }
        }
    });
}

bool SimWorkspace::openURL(std::string_view url) {
    if (openURLFails) return false;
    openedURLs.emplace_back(url);
    return true;
}

OpenResult SimWorkspace::defaultOpen(const std::string& path, const std::string& applicationPath) {
    SimApplication* target = nullptr;
    for (const auto& app : applications_) {
        if (app->info.bundlePath == applicationPath) target = app.get();
    }
    if (!target) return {std::nullopt, "The application “" + applicationPath + "” can’t be found."};
    std::ifstream file(path, std::ios::binary);
    if (!file) return {std::nullopt, "The file “" + path + "” couldn’t be opened."};
    std::ostringstream content;
    content << file.rdbuf();
    std::u16string name = utf16(std::filesystem::path(path).filename().string());
    SimWindow& window = target->addWindow(name, utf16("file://" + path));
    target->addField(utf16(content.str()), &window);
    target->focusWindow(window);
    makeFrontmost(target->pid());
    return {target->info, std::nullopt};
}

void SimWorkspace::openFile(const std::string& path, const std::string& applicationPath,
                            std::function<void(const OpenResult&)> completion) {
    openedFiles.emplace_back(path, applicationPath);
    clock_.scheduleDesktop(
        openFileDelay, [this, path, applicationPath, completion = std::move(completion)] {
            OpenResult result = openFileHandler ? openFileHandler(path, applicationPath)
                                                : defaultOpen(path, applicationPath);
            clock_.post([completion, result] { completion(result); });
        });
}

bool SimWorkspace::terminalReadsPassword(int32_t pid) {
    SimApplication* app = application(pid);
    return app && app->readsPassword;
}

bool SimWorkspace::activate(int32_t pid) {
    if (!application(pid)) return false;
    activations.push_back(pid);
    makeFrontmost(pid);
    return true;
}

}  // namespace koravel::sim
