// The koravel executable: installer mode and the information switches before
// anything else, and one copy of the application per session.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/desktop/desktop_session.h"

#ifdef KORAVEL_EXECUTABLE

namespace koravel {
namespace {

// Runs the executable with a shell command line; its exit status and output.
std::pair<int, std::string> runCaptured(const std::string& arguments) {
    std::string command = std::string(KORAVEL_EXECUTABLE) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string output;
    char buffer[512];
    while (size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(KoravelExecutable, InstallerModeFailsWithItsOneLine) {
    // Five entries instead of six: rejected before anything is touched, and
    // without a display, since no application is made.
    auto [status, output] =
        runCaptured("--install-update 4242 /nonexistent/Koravel.app 1.2.4 </dev/null");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "[Koravel] Update install failed: invalid\n");
}

TEST(KoravelExecutable, VersionAndHelpAnswerOnStandardOutputBeforeAnyDesktop) {
    struct Case {
        const char* arguments;
        const char* begins;
    } cases[] = {{"--version", "koravel 0."}, {"--help", "Usage: koravel"}};
    for (const Case& c : cases) {
        auto [status, output] = runCaptured(c.arguments);
        EXPECT_EQ(status, 0) << c.arguments;
        EXPECT_TRUE(output.starts_with(c.begins)) << output;
    }
}

// Whether `pid` runs the executable yet: a copy is found through /proc/PID/exe,
// which points at the program only once the spawned child has exec'ed it.
bool runsExecutable(pid_t pid) {
    std::error_code error;
    const auto target =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return !error && std::filesystem::equivalent(target, KORAVEL_EXECUTABLE, error);
}

TEST(KoravelExecutable, SecondCopyExitsAtOnce) {
    KORAVEL_REQUIRE_DESKTOP(session);
    const pid_t first = session->spawn({KORAVEL_EXECUTABLE, "--background"});
    ASSERT_GT(first, 0);
    // On a loaded machine the child may take a while to exec; the check below
    // is only meaningful once the first copy is there to be found.
    for (int wait = 0; wait < 200 && !runsExecutable(first); ++wait)
        ::usleep(50 * 1000);
    ASSERT_TRUE(runsExecutable(first)) << "the first copy never started";
    ::usleep(200 * 1000);
    // Without the check the second copy would run until the time-out (-1).
    EXPECT_EQ(session->run({KORAVEL_EXECUTABLE, "--background"}, 10), 0);
    EXPECT_EQ(::kill(first, 0), 0) << "the first copy keeps running";
    session->stop(first);
}

}  // namespace
}  // namespace koravel

#endif
