#include "platform/linux/linux_process_environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace koravel {

LinuxProcessEnvironment::LinuxProcessEnvironment(int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        arguments_.emplace_back(argv[i] ? argv[i] : "");
}

std::optional<std::string> LinuxProcessEnvironment::environmentVariable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

int32_t LinuxProcessEnvironment::pid() {
    return int32_t(getpid());
}

void LinuxProcessEnvironment::writeErrorLine(std::string_view line) {
    writeStandardErrorLine(line);
}

void writeStandardErrorLine(std::string_view line) {
    std::string text(line);
    text += '\n';
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += size_t(n);
    }
}

}  // namespace koravel
