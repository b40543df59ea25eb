#include "platform/linux/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace koravel {

namespace {

[[noreturn]] void fail(const std::string& what) {
    const int error = errno;
    throw FileError(what + ": " + std::strerror(error), error);
}

}  // namespace

Fd memoryFile(const char* name, std::string_view bytes) {
    Fd file(::memfd_create(name, MFD_CLOEXEC));
    if (!file) fail("memfd_create");
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) fail(std::string("write ") + name);
        done += static_cast<size_t>(written);
    }
    if (::lseek(file.get(), 0, SEEK_SET) != 0) fail(std::string("lseek ") + name);
    return file;
}

}  // namespace koravel
