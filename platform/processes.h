#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/workspace.h"

namespace koravel {

// A process that could not be started; the description is the system's.
class LaunchError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A child started by this process.
class ChildProcess {
  public:
    // Dropping the handle neither stops nor waits for the process.
    virtual ~ChildProcess() = default;
    virtual int pid() const = 0;
    virtual bool isRunning() = 0;
    // Asks it to stop (SIGTERM).
    virtual void terminate() = 0;
    // Waits for it to exit: its exit status, or 128 + signal number.
    virtual int wait() = 0;
};

// Another process, watched without keeping it alive. Where the system
// supports it, the handle stays tied to that process even if its number is
// reused after it exits.
class WatchedProcess {
  public:
    virtual ~WatchedProcess() = default;
    virtual bool exists() = 0;
};

class Processes {
  public:
    virtual ~Processes() = default;

    virtual int currentProcessID() = 0;
    // This process's executable file (links resolved); absent if unknown.
    virtual std::optional<std::string> executablePath() = 0;

    // Starts `executable` with the whole argument vector (entry 0 included)
    // in `directory`, in a session of its own; standard streams are inherited.
    // Throws LaunchError.
    virtual std::unique_ptr<ChildProcess> launch(const std::string& executable,
                                                 const std::vector<std::string>& arguments,
                                                 const std::string& directory) = 0;

    // Starts the application of a bundle in the background as a new
    // instance, detached (own session, standard streams on /dev/null, not a
    // child of this process), passing `arguments` after entry 0. Returns once
    // the executable has been started; throws LaunchError if it could not be.
    virtual void launchApplication(const std::string& bundlePath,
                                   const std::vector<std::string>& arguments) = 0;

    // Watches a process by number; absent if no such process exists now.
    virtual std::unique_ptr<WatchedProcess> watch(int pid) = 0;

    // The running application with this process number, if it is one: a
    // process whose executable lies inside a bundle. Its bundlePath has links
    // resolved; only pid, bundleIdentifier and bundlePath are filled in.
    virtual std::optional<RunningApplication> runningApplication(int pid) = 0;
    // Every running application whose bundle carries this identifier.
    virtual std::vector<RunningApplication> runningApplications(
        const std::string& bundleIdentifier) = 0;
};

}  // namespace koravel
