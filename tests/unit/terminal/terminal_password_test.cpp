// Password prompts in terminals, told from the settings of the
// pseudo-terminals that a process's children read from.

#include "platform/linux/terminal_password.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/linux/posix_fd.h"

namespace koravel {
namespace {

namespace fs = std::filesystem;

// A pseudo-terminal whose line discipline has `on` set and `off` cleared.
struct Pty {
    Fd master;
    std::string slavePath;
};

Pty openPty(tcflag_t on, tcflag_t off) {
    Pty pty{Fd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)), {}};
    EXPECT_TRUE(pty.master && grantpt(pty.master.get()) == 0 && unlockpt(pty.master.get()) == 0);
    pty.slavePath = ptsname(pty.master.get());
    Fd slave(open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios settings{};
    EXPECT_EQ(tcgetattr(slave.get(), &settings), 0);
    settings.c_lflag = (settings.c_lflag | on) & ~off;
    EXPECT_EQ(tcsetattr(slave.get(), TCSANOW, &settings), 0);
    return pty;
}

// A child of this process reading from `input`, stopped at the end of the test.
class Child {
  public:
    explicit Child(const std::string& input) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY | O_NOCTTY, 0);
        char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
        // Returns once the child runs `sleep`, its standard input in place.
        EXPECT_EQ(posix_spawnp(&pid_, "sleep", &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

  private:
    pid_t pid_ = 0;
};

TEST(TerminalPassword, PromptOnAnyChildsTerminal) {
    struct Settings {
        tcflag_t on, off;
    };
    constexpr Settings kLineEditor{0, ICANON | ECHO};  // readline, vim, less
    constexpr Settings kCooked{ICANON | ECHO, 0};      // cat
    constexpr Settings kPassword{ICANON, ECHO};        // getpass, sudo, read -s
    struct Case {
        const char* name;
        // Each child's terminal; absent for a child reading /dev/null.
        std::vector<std::optional<Settings>> children;
        bool password;
    };
    const Case cases[] = {
        {"no children", {}, false},
        {"a shell's line editor", {kLineEditor}, false},
        {"lines read with echo", {kCooked}, false},
        {"a password prompt", {kPassword}, true},
        {"a password prompt in a tab behind others", {kLineEditor, std::nullopt, kPassword}, true},
        {"standard input not a terminal", {std::nullopt}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Pty> ptys;
        std::vector<std::unique_ptr<Child>> children;
        for (const std::optional<Settings>& settings : c.children) {
            std::string input = "/dev/null";
            if (settings) {
                ptys.push_back(openPty(settings->on, settings->off));
                input = ptys.back().slavePath;
            }
            children.push_back(std::make_unique<Child>(input));
        }
        EXPECT_EQ(terminalReadsPassword(getpid()), c.password);
    }
    EXPECT_FALSE(terminalReadsPassword(0x3fffffff)) << "no such process";
}

// A /proc of a few processes, written out: the children of 101 are asked for.
class ChildProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/koravel-proc-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        proc_ = folder;
        fs::create_directories(proc_ / "101" / "task" / "101");
        fs::create_directories(proc_ / "101" / "task" / "102");
        fs::create_directories(proc_ / "7" / "task" / "7");
        fs::create_directories(proc_ / "self");
        stat(200, "200 (bash) S 101 200 200 0");
        // A command name that looks like the rest of the line.
        stat(201, "201 (x) S 101 (y) S 7 201 201 0");
        stat(202, "202 (sleep) R 101 200 200 0");
        stat(203, "203 (sleep) S 1010 200 200 0");
    }
    void TearDown() override { fs::remove_all(proc_); }

    void stat(int pid, const std::string& line) {
        fs::create_directories(proc_ / std::to_string(pid));
        std::ofstream(proc_ / std::to_string(pid) / "stat") << line << " 0 0\n";
    }
    void children(int thread, const std::string& list) {
        std::ofstream(proc_ / "101" / "task" / std::to_string(thread) / "children") << list;
    }
    std::vector<pid_t> of(pid_t pid) {
        std::vector<pid_t> found = childProcesses(pid, proc_.string());
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path proc_;
};

TEST_F(ChildProcesses, FromTheThreadsChildrenFiles) {
    children(101, "200 202 ");
    children(102, "204");  // a child started by another thread
    EXPECT_EQ(of(101), (std::vector<pid_t>{200, 202, 204}));
}

TEST_F(ChildProcesses, FromEveryProcessesStatWithoutChildrenFiles) {
    EXPECT_EQ(of(101), (std::vector<pid_t>{200, 202}));
    EXPECT_EQ(of(7), std::vector<pid_t>{201}) << "the parent follows the last parenthesis";
    EXPECT_EQ(of(999), std::vector<pid_t>{}) << "no such process";
}

}  // namespace
}  // namespace koravel
