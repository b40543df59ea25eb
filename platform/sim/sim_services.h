#pragma once

// The small simulated services: notifications, login items and the process
// environment.

#include <map>
#include <string>
#include <vector>

#include "platform/login_items.h"
#include "platform/notifications.h"
#include "platform/process_environment.h"

namespace koravel::sim {

// Records every notification posted, in order.
class SimNotifications final : public Notifications {
  public:
    struct Posted {
        std::string title;
        std::string body;
    };
    std::vector<Posted> posted;

    bool post(const std::string& title, const std::string& body) override {
        posted.push_back({title, body});
        return true;
    }
};

class SimLoginItems final : public LoginItems {
  public:
    LoginItemStatus currentStatus = LoginItemStatus::notRegistered;
    // Faults: a registration needs the user's approval; changes fail.
    bool approvalRequired = false;
    bool registerFails = false;
    bool unregisterFails = false;
    int registerCalls = 0;
    int unregisterCalls = 0;

    LoginItemStatus status() override { return currentStatus; }
    bool registerMainApp() override {
        ++registerCalls;
        if (registerFails) return false;
        currentStatus =
            approvalRequired ? LoginItemStatus::requiresApproval : LoginItemStatus::enabled;
        return true;
    }
    bool unregisterMainApp() override {
        ++unregisterCalls;
        if (unregisterFails) return false;
        currentStatus = LoginItemStatus::notRegistered;
        return true;
    }
};

class SimProcessEnvironment final : public ProcessEnvironment {
  public:
    std::vector<std::string> args = {"/Applications/Koravel.app/Contents/MacOS/Koravel"};
    std::map<std::string, std::string, std::less<>> environment;
    int32_t ownPid = 4242;
    // Every line written to standard error, without the line feed.
    std::vector<std::string> errorLines;

    std::vector<std::string> arguments() override { return args; }
    std::optional<std::string> environmentVariable(std::string_view name) override {
        auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
    }
    int32_t pid() override { return ownPid; }
    void writeErrorLine(std::string_view line) override { errorLines.emplace_back(line); }
};

}  // namespace koravel::sim
