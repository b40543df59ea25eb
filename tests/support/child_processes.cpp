#include "tests/support/child_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace koravel::testing {
namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

std::optional<std::string> findProgramOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= paths.size()) {
        size_t colon = paths.find(':', start);
        std::string dir = paths.substr(start, colon - start);
        std::string candidate = dir + "/" + name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return std::nullopt;
}

pid_t spawnProgram(const std::vector<std::string>& argv, const ChildStreams& streams) {
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    bool verbose = std::getenv("KORAVEL_DESKTOP_VERBOSE") != nullptr;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid;
    // Child: only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    int devnull = open("/dev/null", O_RDWR);
    dup2(streams.input >= 0 ? streams.input : devnull, 0);
    if (streams.output >= 0)
        dup2(streams.output, 1);
    else if (!verbose)
        dup2(devnull, 1);
    if (!verbose) dup2(devnull, 2);
    if (streams.keepFd >= 0) fcntl(streams.keepFd, F_SETFD, 0);
    execvp(args[0], args.data());
    _exit(127);
}

pid_t spawnReporting(std::vector<std::string> argv, double seconds,
                     std::optional<std::string>& line) {
    line.reset();
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    for (auto& argument : argv)
        if (auto at = argument.find("{fd}"); at != std::string::npos)
            argument.replace(at, 4, std::to_string(report[1]));
    pid_t pid = spawnProgram(argv, {.keepFd = report[1]});
    close(report[1]);
    if (pid > 0) line = readLine(report[0], seconds);
    close(report[0]);
    if (line && line->empty()) line.reset();
    return pid;
}

std::optional<std::string> readLine(int fd, double seconds) {
    std::string line;
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (poll(&p, 1, std::max(left, 1)) <= 0) continue;
        char c = 0;
        ssize_t n = read(fd, &c, 1);
        if (n <= 0) return std::nullopt;
        if (c == '\n') return line;
        line += c;
    }
    return std::nullopt;
}

bool waitForExit(pid_t pid, double seconds, int* status) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        int result = 0;
        pid_t done = waitpid(pid, &result, WNOHANG);
        if (done == pid || done < 0) {
            if (status) *status = done == pid ? result : -1;
            return true;
        }
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int runProgram(const std::vector<std::string>& argv, double seconds) {
    pid_t pid = spawnProgram(argv);
    if (pid <= 0) return -1;
    int status = 0;
    if (!waitForExit(pid, seconds, &status)) {
        terminate(pid);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void terminate(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!waitForExit(pid, 3)) {
        kill(pid, SIGKILL);
        waitForExit(pid, 3);
    }
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::string content;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, n);
    std::fclose(file);
    return content;
}

}  // namespace koravel::testing
