// The password-prompt check that runs on every key-down in every window: for
// a window that is no terminal (this process, with no pseudo-terminal), for
// one with a browser's many threads, and for a terminal with three tabs
// (children of this process reading pseudo-terminals, one of them a shell's
// line editor).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/posix_fd.h"
#include "platform/linux/terminal_password.h"

namespace koravel {
namespace {

// Pseudo-terminals read by children of this process; all stopped at the end.
class Tabs {
  public:
    explicit Tabs(int count) {
        for (int i = 0; i < count; ++i) {
            Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
            if (!master || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) return;
            const std::string slave = ptsname(master.get());
            masters_.push_back(std::move(master));
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDONLY | O_NOCTTY, 0);
            char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("600"), nullptr};
            pid_t pid = 0;
            if (posix_spawnp(&pid, "sleep", &actions, nullptr, argv, environ) == 0)
                children_.push_back(pid);
            posix_spawn_file_actions_destroy(&actions);
        }
    }
    ~Tabs() {
        for (pid_t pid : children_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

  private:
    std::vector<Fd> masters_;
    std::vector<pid_t> children_;
};

void BM_WindowThatIsNoTerminal(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(terminalReadsPassword(getpid()));
}
BENCHMARK(BM_WindowThatIsNoTerminal);

// Threads that wait until the end, as a browser's do.
class Threads {
  public:
    explicit Threads(int count) {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                std::unique_lock lock(mutex_);
                done_.wait(lock, [this] { return stopping_; });
            });
    }
    ~Threads() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        done_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

void BM_WindowWithAHundredThreads(benchmark::State& state) {
    Threads threads(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(terminalReadsPassword(getpid()));
}
BENCHMARK(BM_WindowWithAHundredThreads);

void BM_TerminalWithThreeTabs(benchmark::State& state) {
    Tabs tabs(3);
    for (auto _ : state)
        benchmark::DoNotOptimize(terminalReadsPassword(getpid()));
}
BENCHMARK(BM_TerminalWithThreeTabs);

}  // namespace
}  // namespace koravel

BENCHMARK_MAIN();
