#include "platform/linux/terminal_password.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/linux/posix_fd.h"
#include "platform/linux/whole_file.h"

namespace koravel {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

std::optional<pid_t> number(std::string_view text) {
    pid_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

// The numbered entries of a folder (processes in /proc, threads in task/).
std::optional<std::vector<pid_t>> numberedEntries(const std::string& path) {
    Directory directory(opendir(path.c_str()));
    if (!directory) return std::nullopt;
    std::vector<pid_t> numbers;
    while (const dirent* entry = readdir(directory.get()))
        if (std::optional<pid_t> n = number(entry->d_name)) numbers.push_back(*n);
    return numbers;
}

// The parent in a stat line "pid (comm) state ppid …", whose comm may hold
// spaces and parentheses of its own.
std::optional<pid_t> parentIn(std::string_view stat) {
    const size_t close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    stat.remove_prefix(close + 1);
    // " S 1234 …"
    if (stat.size() < 4 || stat[0] != ' ' || stat[2] != ' ') return std::nullopt;
    stat.remove_prefix(3);
    return number(stat.substr(0, stat.find(' ')));
}

// Children as the threads' children files list them (none when the process
// is gone); absent when the kernel keeps no such files.
std::optional<std::vector<pid_t>> listedChildren(pid_t pid, const std::string& proc) {
    const std::string tasks = proc + "/" + std::to_string(pid) + "/task";
    std::optional<std::vector<pid_t>> threads = numberedEntries(tasks);
    if (!threads) return std::vector<pid_t>{};
    std::optional<std::vector<pid_t>> children;
    for (pid_t thread : *threads) {
        std::optional<std::string> list =
            readWholeFile(tasks + "/" + std::to_string(thread) + "/children");
        if (!list) continue;
        if (!children) children.emplace();
        std::string_view rest = *list;
        while (!rest.empty()) {
            const size_t space = rest.find_first_of(" \n");
            if (std::optional<pid_t> child = number(rest.substr(0, space)))
                children->push_back(*child);
            rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
        }
    }
    return children;
}

// The pseudo-terminal slave on a process's standard input; absent for anything else.
std::optional<std::string> terminalOnInput(pid_t pid, const std::string& proc) {
    const std::string link = proc + "/" + std::to_string(pid) + "/fd/0";
    char target[256];
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) return std::nullopt;
    const std::string_view path(target, size_t(length));
    constexpr std::string_view kSlaves = "/dev/pts/";
    if (!path.starts_with(kSlaves)) return std::nullopt;
    const std::string_view index = path.substr(kSlaves.size());
    if (index.empty() || index.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::string(path);
}

bool slaveReadsPassword(const std::string& path) {
    // Opened only to read its settings: it never becomes our terminal and
    // nothing waits on it.
    Fd fd(open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    termios settings{};
    return fd && tcgetattr(fd.get(), &settings) == 0 && readsPassword(settings);
}

}  // namespace

bool readsPassword(const termios& settings) {
    return (settings.c_lflag & ICANON) && !(settings.c_lflag & ECHO);
}

std::vector<pid_t> childProcesses(pid_t pid, const std::string& proc) {
    if (std::optional<std::vector<pid_t>> listed = listedChildren(pid, proc)) return *listed;
    std::vector<pid_t> children;
    for (pid_t candidate : numberedEntries(proc).value_or(std::vector<pid_t>{})) {
        std::optional<std::string> stat =
            readWholeFile(proc + "/" + std::to_string(candidate) + "/stat");
        if (stat && parentIn(*stat) == pid) children.push_back(candidate);
    }
    return children;
}

bool terminalReadsPassword(pid_t pid, const std::string& proc) {
    for (pid_t child : childProcesses(pid, proc))
        if (std::optional<std::string> terminal = terminalOnInput(child, proc))
            if (slaveReadsPassword(*terminal)) return true;
    return false;
}

}  // namespace koravel
