#pragma once

#include <vector>

#include "platform/processes.h"

namespace koravel {

// The ids of the processes listed in /proc, in listing order; empty when /proc
// cannot be read.
std::vector<int> processIDs();

// Processes through posix_spawn, fork/exec for detached launches, pidfd for
// watching, and /proc for the list of running applications.
class PosixProcesses : public Processes {
  public:
    int currentProcessID() override;
    std::optional<std::string> executablePath() override;
    std::unique_ptr<ChildProcess> launch(const std::string& executable,
                                         const std::vector<std::string>& arguments,
                                         const std::string& directory) override;
    void launchApplication(const std::string& bundlePath,
                           const std::vector<std::string>& arguments) override;
    std::unique_ptr<WatchedProcess> watch(int pid) override;
    std::optional<RunningApplication> runningApplication(int pid) override;
    std::vector<RunningApplication> runningApplications(
        const std::string& bundleIdentifier) override;
};

}  // namespace koravel
