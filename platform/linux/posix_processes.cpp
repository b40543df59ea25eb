#include "platform/linux/posix_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

#include "main/updater/bundle_info.h"
#include "platform/linux/posix_fd.h"
#include "platform/linux/posix_spawn.h"

extern char** environ;

namespace koravel {

namespace {

std::string errorText(int error) {
    return std::strerror(error);
}

std::optional<std::string> readLink(const std::string& path) {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof buffer)) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<std::string> realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string out = resolved;
    std::free(resolved);
    return out;
}

std::optional<BundleInfo> readInfo(const std::string& bundle) {
    std::ifstream in(bundle + "/" + std::string(bundlelayout::kInfoPath), std::ios::binary);
    if (!in) return std::nullopt;
    Bytes bytes;
    char c;
    while (in.get(c)) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        if (static_cast<std::int64_t>(bytes.size()) > bundlelayout::kMaxInfoBytes) {
            return std::nullopt;
        }
    }
    return BundleInfo::parse(bytes);
}

class PosixChild : public ChildProcess {
  public:
    explicit PosixChild(pid_t pid) : pid_(pid) {}

    int pid() const override { return pid_; }

    bool isRunning() override {
        if (exited_) return false;
        int status = 0;
        pid_t result = ::waitpid(pid_, &status, WNOHANG);
        if (result == pid_) {
            record(status);
            return false;
        }
        return result == 0;
    }

    void terminate() override {
        if (!exited_) ::kill(pid_, SIGTERM);
    }

    int wait() override {
        while (!exited_) {
            int status = 0;
            pid_t result = ::waitpid(pid_, &status, 0);
            if (result == pid_) {
                record(status);
            } else if (result < 0 && errno != EINTR) {
                exited_ = true;
                status_ = 127;
            }
        }
        return status_;
    }

  private:
    void record(int status) {
        exited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid_;
    bool exited_ = false;
    int status_ = 0;
};

// Tied to the process itself, so a reused number cannot pass for it.
class PidfdWatch : public WatchedProcess {
  public:
    explicit PidfdWatch(Fd fd) : fd_(std::move(fd)) {}
    bool exists() override {
        pollfd entry{fd_.get(), POLLIN, 0};
        int ready = ::poll(&entry, 1, 0);
        return ready == 0;  // readable once the process has exited
    }

  private:
    Fd fd_;
};

// For kernels without pidfd_open.
class KillWatch : public WatchedProcess {
  public:
    explicit KillWatch(pid_t pid) : pid_(pid) {}
    bool exists() override { return ::kill(pid_, 0) == 0 || errno == EPERM; }

  private:
    pid_t pid_;
};

}  // namespace

int PosixProcesses::currentProcessID() {
    return static_cast<int>(::getpid());
}

std::optional<std::string> PosixProcesses::executablePath() {
    auto link = readLink("/proc/self/exe");
    if (!link) return std::nullopt;
    return realPath(*link);
}

std::unique_ptr<ChildProcess> PosixProcesses::launch(const std::string& executable,
                                                     const std::vector<std::string>& arguments,
                                                     const std::string& directory) {
    SpawnFileActions actions;
    actions.changeDirectory(directory);
    SpawnAttributes attributes;
    attributes.setFlags(POSIX_SPAWN_SETSID);
    auto argv = argvOf(arguments);
    pid_t pid = 0;
    int error = ::posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(),
                              argv.data(), environ);
    if (error != 0) throw LaunchError("launch " + executable + ": " + errorText(error));
    return std::make_unique<PosixChild>(pid);
}

void PosixProcesses::launchApplication(const std::string& bundlePath,
                                       const std::vector<std::string>& arguments) {
    auto info = readInfo(bundlePath);
    if (!info || !info->executable || info->executable->empty() ||
        info->executable->find('/') != std::string::npos) {
        throw LaunchError("no application at " + bundlePath);
    }
    std::string executable =
        bundlePath + "/" + std::string(bundlelayout::kExecutableFolder) + "/" + *info->executable;
    std::vector<std::string> all{executable};
    all.insert(all.end(), arguments.begin(), arguments.end());
    auto argv = argvOf(all);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw LaunchError("pipe: " + errorText(errno));
    Fd readEnd(report[0]);
    Fd writeEnd(report[1]);

    // Double fork: the application is not our child and has a session of its
    // own; the pipe reports an exec failure (it closes on a successful exec).
    pid_t middle = ::fork();
    if (middle < 0) throw LaunchError("fork: " + errorText(errno));
    if (middle == 0) {
        ::setsid();
        pid_t child = ::fork();
        if (child != 0) ::_exit(child < 0 ? 1 : 0);
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        if (::chdir("/") != 0) {
        }
        ::execv(argv[0], argv.data());
        int error = errno;
        ssize_t ignored = ::write(writeEnd.get(), &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    writeEnd.reset();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw LaunchError("fork failed");
    int error = 0;
    ssize_t count;
    while ((count = ::read(readEnd.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (count > 0) throw LaunchError("launch " + executable + ": " + errorText(error));
}

std::unique_ptr<WatchedProcess> PosixProcesses::watch(int pid) {
    if (pid <= 0) return nullptr;
    // Through syscall(): glibc 2.36 declares pidfd_open without C linkage for C++.
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) return std::make_unique<PidfdWatch>(Fd(fd));
    if (errno == ESRCH) return nullptr;
    if (::kill(pid, 0) != 0 && errno == ESRCH) return nullptr;
    return std::make_unique<KillWatch>(pid);
}

std::optional<RunningApplication> PosixProcesses::runningApplication(int pid) {
    if (pid <= 0) return std::nullopt;
    auto executable = readLink("/proc/" + std::to_string(pid) + "/exe");
    if (!executable || executable->ends_with(" (deleted)")) return std::nullopt;
    auto bundle = bundlelayout::bundleOfExecutable(*executable);
    if (!bundle) return std::nullopt;
    auto info = readInfo(*bundle);
    if (!info || !info->identifier ||
        info->executable != bundlelayout::lastComponent(*executable)) {
        return std::nullopt;
    }
    auto resolved = realPath(*bundle);
    if (!resolved) return std::nullopt;
    RunningApplication application;
    application.pid = pid;
    application.bundleIdentifier = info->identifier;
    application.bundlePath = *resolved;
    return application;
}

std::vector<int> processIDs() {
    std::vector<int> pids;
    DIR* proc = ::opendir("/proc");
    if (!proc) return pids;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (end && *end == '\0' && pid > 0) pids.push_back(static_cast<int>(pid));
    }
    ::closedir(proc);
    return pids;
}

std::vector<RunningApplication> PosixProcesses::runningApplications(
    const std::string& bundleIdentifier) {
    std::vector<RunningApplication> out;
    for (int pid : processIDs()) {
        auto application = runningApplication(pid);
        if (application && application->bundleIdentifier == bundleIdentifier) {
            out.push_back(*application);
        }
    }
    return out;
}

}  // namespace koravel
