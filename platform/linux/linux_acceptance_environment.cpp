#include "platform/linux/linux_acceptance_environment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/linux/posix_fd.h"

namespace koravel {

namespace {

std::string failure(const std::string& what, const std::string& path, int error) {
    return what + " “" + path + "”: " + std::strerror(error);
}

}  // namespace

LinuxAcceptanceEnvironment::LinuxAcceptanceEnvironment(std::optional<std::string> executable,
                                                       AcceptanceSettings settings)
    : settings_(std::move(settings)) {
    if (!executable) {
        std::error_code error;
        executable = std::filesystem::read_symlink("/proc/self/exe", error).string();
    }
    folder_ = folderNextTo(*executable);
}

AcceptanceSettings LinuxAcceptanceEnvironment::defaultSettings() {
    return AcceptanceSettings{
        "/usr/bin/mousepad",
        {"firefox", "firefox-esr", "chromium"},
        "",
        "http://127.0.0.1:8766/",
    };
}

std::string LinuxAcceptanceEnvironment::folderNextTo(const std::string& executable) {
    const std::filesystem::path path(executable);
    const std::filesystem::path bin = path.parent_path();
    const std::filesystem::path contents = bin.parent_path();
    const std::filesystem::path bundle = contents.parent_path();
    std::filesystem::path folder = bin;
    if (bin.filename() == "bin" && contents.filename() == "Contents" &&
        bundle.extension() == ".app")
        folder = bundle.parent_path();
    std::string text = folder.string();
    if (text.empty()) return ".";
    return text;
}

std::optional<std::string> LinuxAcceptanceEnvironment::writeFileAtomically(const std::string& path,
                                                                           std::string_view bytes) {
    std::string temporary = path + ".XXXXXX";
    Fd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) return failure("Cannot create a file next to", path, errno);
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(file.get(), data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = errno;
            ::unlink(temporary.c_str());
            return failure("Cannot write", path, error);
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (::fchmod(file.get(), 0644) != 0 || ::fsync(file.get()) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failure("Cannot save", path, error);
    }
    return std::nullopt;
}

double LinuxAcceptanceEnvironment::unixTime() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace koravel
