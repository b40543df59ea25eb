#include "app/process_environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace koravel {

std::optional<std::string> PosixProcessEnvironment::environmentVariable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

int32_t PosixProcessEnvironment::pid() {
    return static_cast<int32_t>(::getpid());
}

void PosixProcessEnvironment::writeErrorLine(std::string_view line) {
    writeStandardErrorLine(line);
}

void writeStandardErrorLine(std::string_view line) {
    std::string whole(line);
    whole += '\n';
    const char* data = whole.data();
    size_t left = whole.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        left -= static_cast<size_t>(written);
    }
}

}  // namespace koravel
