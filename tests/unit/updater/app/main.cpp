// A stand-in Koravel for the installer tests. With "--install-update" it is
// the installer exactly as the program entry runs it; otherwise it is a tiny
// application that answers the update hand-shake and then idles.
//
// Test knobs (environment): KORAVEL_TEST_TRUSTED_KEY (publisher key),
// KORAVEL_TEST_SLEEP_SCALE (shortens the installer's waits),
// KORAVEL_TEST_FAULT (a step at which the installer kills itself),
// KORAVEL_TEST_REPLACE_ARCHIVE (a file moved over update.zip once the
// installer has verified it, as an attacker racing the installer would),
// KORAVEL_TEST_APP_LOG (each application start appends a line),
// KORAVEL_TEST_LOGIN_FILE (a file standing for the login-item registration).
// Contents/Resources/behaviour in the bundle: "crash" exits at once without
// answering, "silent" runs without answering.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "main/updater/bundle_info.h"
#include "main/updater/installer.h"
#include "main/updater/update_release.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/posix_processes.h"

namespace {

using namespace koravel;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// The login-item registration, standing in as a file.
class FileLoginItems : public LoginItems {
  public:
    explicit FileLoginItems(std::string path) : path_(std::move(path)) {}
    LoginItemStatus status() override {
        return ::access(path_.c_str(), F_OK) == 0 ? LoginItemStatus::enabled
                                                  : LoginItemStatus::notRegistered;
    }
    bool registerMainApp() override { return static_cast<bool>(std::ofstream(path_) << "on\n"); }
    bool unregisterMainApp() override { return ::unlink(path_.c_str()) == 0; }

  private:
    std::string path_;
};

UpdaterSystem makeSystem(PosixFileSystem& files, PosixProcesses& processes) {
    UpdaterSystem system{files, processes, {}, {}, {}};
    double scale = environment("KORAVEL_TEST_SLEEP_SCALE").empty()
                       ? 1.0
                       : std::atof(environment("KORAVEL_TEST_SLEEP_SCALE").c_str());
    system.sleep = [scale](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds * scale));
    };
    std::string fault = environment("KORAVEL_TEST_FAULT");
    std::string replacement = environment("KORAVEL_TEST_REPLACE_ARCHIVE");
    system.checkpoint = [fault, replacement](std::string_view step) {
        if (!fault.empty() && step == fault) ::raise(SIGKILL);
        if (!replacement.empty() && step == "verified") {
            std::rename(replacement.c_str(), "update.zip");  // the work directory
        }
    };
    std::string login = environment("KORAVEL_TEST_LOGIN_FILE");
    if (!login.empty()) {
        static FileLoginItems loginItems(login);
        system.loginItems = &loginItems;
    }
    return system;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    PosixFileSystem files(installerArchiveReader(arguments));
    PosixProcesses processes;
    UpdaterSystem system = makeSystem(files, processes);

    if (arguments.size() > 1 && arguments[1] == "--install-update") {
        std::string key = environment("KORAVEL_TEST_TRUSTED_KEY");
        return runInstallerMode(
            arguments, system,
            [](std::string_view line) {
                std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
            },
            key.empty() ? std::nullopt : std::optional<std::string>(key));
    }

    auto executable = processes.executablePath();
    auto bundle = executable ? bundlelayout::bundleOfExecutable(*executable) : std::nullopt;
    std::string version;
    std::string behaviour;
    if (bundle) {
        std::ifstream in(*bundle + "/Contents/Info.json");
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (auto info = BundleInfo::parse(bytes)) version = info->shortVersion.value_or("");
        behaviour = readText(*bundle + "/Contents/Resources/behaviour");
    }
    if (arguments.size() == 2 && arguments[1] == "--version") {
        std::printf("%s\n", version.c_str());
        return version.empty() ? 1 : 0;
    }
    if (std::string log = environment("KORAVEL_TEST_APP_LOG"); !log.empty()) {
        std::string line = std::to_string(::getpid()) + " " + version;
        for (std::size_t i = 1; i < arguments.size(); ++i)
            line += " " + arguments[i];
        line += "\n";
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ssize_t ignored = ::write(fd, line.data(), line.size());
            (void)ignored;
            ::close(fd);
        }
    }
    if (behaviour == "crash") return 3;
    if (behaviour != "silent") finishUpdate(arguments, UpdateRelease::bundleID, system);
    // Idle like an application until stopped; never outlive a test run.
    for (int i = 0; i < 600; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
