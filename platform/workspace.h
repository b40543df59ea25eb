#pragma once

// The workspace: running applications, the frontmost one, launch and
// termination notifications, opening addresses and files, activation.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/subscription.h"

namespace koravel {

enum class ActivationPolicy {
    regular,     // an ordinary application with windows (in the Dock)
    accessory,   // a menu-bar or helper application
    prohibited,  // a background process
};

struct RunningApplication {
    int32_t pid = 0;
    std::optional<std::string> bundleIdentifier;  // e.g. "com.apple.TextEdit"
    std::optional<std::string> localizedName;
    std::optional<std::string> bundlePath;  // the application bundle's location
    ActivationPolicy activationPolicy = ActivationPolicy::regular;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

// The outcome of opening a file: the application that opened it, or the
// reason it failed (at least one of them is set).
struct OpenResult {
    std::optional<RunningApplication> application;
    std::optional<std::string> error;
};

class Workspace {
  public:
    virtual ~Workspace() = default;

    // The application that receives the keyboard; absent when none.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;

    // Every running application, in the platform's order; empty when unknown.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    // The running applications with that bundle identifier, in the platform's order.
    virtual std::vector<RunningApplication> runningApplications(
        std::string_view bundleIdentifier) = 0;
    // The running application with that process; absent when none.
    virtual std::optional<RunningApplication> runningApplication(int32_t pid) = 0;

    // Calls the observer on the main thread for every application that launches /
    // terminates, until the handle goes away.
    [[nodiscard]] virtual Subscription observeLaunches(
        std::function<void(const RunningApplication&)> launched) = 0;
    [[nodiscard]] virtual Subscription observeTerminations(
        std::function<void(const RunningApplication&)> terminated) = 0;

    // Opens the address with its default handler (web pages, settings panes).
    // False when nothing could be asked to open it.
    virtual bool openURL(std::string_view url) = 0;

    // Opens the file with the application at `applicationPath`. `completion` runs
    // once, later, on the main thread.
    virtual void openFile(const std::string& path, const std::string& applicationPath,
                          std::function<void(const OpenResult&)> completion) = 0;

    // Whether a terminal of that application's process reads a password now (the
    // prompt of sudo, ssh, passwd): its window is then a password field. False
    // when not, or when it cannot be told.
    virtual bool terminalReadsPassword(int32_t pid) = 0;

    // Brings that application to the front, ignoring other applications. False
    // when there is no such application or it refused.
    virtual bool activate(int32_t pid) = 0;

    // The bundle identifier of this program's own bundle; absent when it runs
    // outside a bundle.
    virtual std::optional<std::string> mainBundleIdentifier() = 0;

    // Whether the system started this program as a login item.
    virtual bool launchedAsLoginItem() = 0;
};

}  // namespace koravel
