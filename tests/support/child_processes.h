#pragma once

// Programs that desktop tests start: found on PATH, forked so that they die
// with the test (even when it crashes), waited for with a bound, stopped by
// pid. Only what a test started itself is ever signalled.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace koravel::testing {

// The program's path on PATH, or absent.
std::optional<std::string> findProgramOnPath(const std::string& name);

// The child's standard streams: -1 means /dev/null (output too, unless
// KORAVEL_DESKTOP_VERBOSE is set). `keepFd` stays open across exec.
struct ChildStreams {
    int input = -1;
    int output = -1;
    int keepFd = -1;
};

// Starts the program; its pid, or -1.
pid_t spawnProgram(const std::vector<std::string>& argv, const ChildStreams& streams = {});

// Starts a program that reports one line (a display number, a bus address) on
// a descriptor named on its command line: "{fd}" in an argument stands for
// that descriptor's number. Its pid (or -1); the line, absent when none came
// within `seconds`.
pid_t spawnReporting(std::vector<std::string> argv, double seconds,
                     std::optional<std::string>& line);

// Runs the program to completion, at most `seconds`; its exit status, or -1
// (it is stopped when the time is up).
int runProgram(const std::vector<std::string>& argv, double seconds);

// Reads one line from `fd`, waiting at most `seconds`; absent at the end of
// the stream or when the time is up.
std::optional<std::string> readLine(int fd, double seconds);

// Waits at most `seconds` for the child to exit; its wait status in `status`.
bool waitForExit(pid_t pid, double seconds, int* status = nullptr);

// Asks the child to end, then makes it; waits for it either way.
void terminate(pid_t pid);

// The file's whole content, or absent when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

}  // namespace koravel::testing
