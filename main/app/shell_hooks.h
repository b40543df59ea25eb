#pragma once

// What a build plugs into the application shell: whether it updates itself,
// how it makes its updater, completes a just-installed update and makes the
// built-in acceptance run.
// Each hook may be empty; the shell then goes without that component.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace koravel {

class Shell;
class Updater;

// The built-in acceptance run as the shell starts it.
class AcceptanceRun {
  public:
    virtual ~AcceptanceRun() = default;
    virtual void start() = 0;
};

struct ShellHooks {
    // The system's package manager brings this installation's updates: the
    // menu says so in place of the update rows, and no updater is ever made.
    bool updatesFromPackages = false;
    // Makes the one updater, on its first use.
    std::function<std::shared_ptr<Updater>()> makeUpdater;
    // Completes an update installed just before this start (the arguments say
    // whether one was); never fails.
    std::function<void(const std::vector<std::string>& arguments, const std::string& bundleID)>
        finishUpdate;
    // The acceptance run against an application (absent: the default editor).
    std::function<std::shared_ptr<AcceptanceRun>(Shell& shell, std::optional<std::string> target)>
        makeAcceptance;
};

}  // namespace koravel
