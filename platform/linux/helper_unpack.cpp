// helperArchiveReader: unpacking in koravel-unpack (platform/linux/archive_unpack.h).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "main/updater/bundle_info.h"
#include "platform/linux/archive_unpack.h"
#include "platform/linux/memory_file.h"
#include "platform/linux/posix_fd.h"
#include "platform/linux/posix_spawn.h"

extern char** environ;

namespace koravel {

namespace unpackhelper {

std::vector<std::string> arguments(const UnpackLimits& limits) {
    return {std::to_string(limits.maxEntries), std::to_string(limits.maxTotalBytes),
            limits.topLevel};
}

namespace {

template <typename Number>
bool parse(const std::string& text, Number& value) {
    if (text.empty() || text.front() == '-') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<UnpackLimits> limits(const std::vector<std::string>& arguments) {
    UnpackLimits out;
    if (arguments.size() != 3 || !parse(arguments[0], out.maxEntries) ||
        !parse(arguments[1], out.maxTotalBytes)) {
        return std::nullopt;
    }
    out.topLevel = arguments[2];
    return out;
}

std::string verdict(const std::exception& failure) {
    if (dynamic_cast<const ArchiveRejected*>(&failure))
        return std::string("rejected\n") + failure.what();
    const auto* file = dynamic_cast<const FileError*>(&failure);
    return "error " + std::to_string(file ? file->error() : EIO) + "\n" + failure.what();
}

void rethrow(const std::string& verdict) {
    const size_t newline = verdict.find('\n');
    const std::string head = verdict.substr(0, newline);
    const std::string message = newline == std::string::npos ? "" : verdict.substr(newline + 1);
    if (head == "rejected") throw ArchiveRejected(message);
    if (head.rfind("error ", 0) == 0) {
        int error = EIO;
        try {
            error = std::stoi(head.substr(6));
        } catch (const std::exception&) {
        }
        throw FileError(message, error);
    }
    throw FileError("koravel-unpack gave no verdict: " + verdict, EIO);
}

}  // namespace unpackhelper

namespace {

[[noreturn]] void fail(const std::string& what) {
    const int error = errno;
    throw FileError(what + ": " + std::strerror(error), error);
}

void unpackWithHelper(const std::string& helper, int root, const Bytes& archive,
                      const UnpackLimits& limits) {
    Fd input =
        memoryFile("koravel-archive",
                   std::string_view(reinterpret_cast<const char*>(archive.data()), archive.size()));
    // Above the descriptors the helper is given, so that dup2 always copies
    // (and clears close-on-exec).
    Fd folder(::fcntl(root, F_DUPFD_CLOEXEC, 10));
    if (!folder) fail("dup folder");
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe");
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);

    std::vector<std::string> words = {helper};
    for (std::string& word : unpackhelper::arguments(limits))
        words.push_back(std::move(word));
    std::vector<char*> argv = argvOf(words);

    SpawnFileActions actions;
    actions.duplicate(input.get(), STDIN_FILENO);
    actions.duplicate(writeEnd.get(), STDERR_FILENO);
    actions.duplicate(folder.get(), unpackhelper::kFolderDescriptor);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, helper.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (spawned != 0) throw FileError(helper + ": " + std::strerror(spawned), spawned);
    writeEnd.reset();

    std::string said;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (said.size() < 64 * 1024) said.append(buffer, static_cast<size_t>(got));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    unpackhelper::rethrow(said);
}

}  // namespace

ArchiveReader helperArchiveReader(std::string helper) {
    return
        [helper = std::move(helper)](int root, const Bytes& archive, const UnpackLimits& limits) {
            unpackWithHelper(helper, root, archive, limits);
        };
}

ArchiveReader installerArchiveReader(const std::vector<std::string>& installerArguments) {
    if (installerArguments.size() <= 3) return {};
    return helperArchiveReader(installerArguments[3] + "/" +
                               std::string(bundlelayout::kExecutableFolder) + "/koravel-unpack");
}

}  // namespace koravel
