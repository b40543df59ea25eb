#include "app/linux_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "main/app/entry.h"
#include "main/updater/bundle_info.h"
#include "main/updater/installer.h"
#include "main/updater/update_release.h"
#include "platform/linux/linux_process_environment.h"
#include "platform/linux/linux_updater_system.h"
#include "platform/linux/posix_processes.h"

#if KORAVEL_DESKTOP_APPLICATION
#include "app/desktop_application.h"
#endif

namespace koravel {

std::optional<std::string> ownBundleIdentifier(Processes& processes) {
    std::optional<std::string> executable = processes.executablePath();
    if (!executable) return std::nullopt;
    std::optional<std::string> bundle = bundlelayout::bundleOfExecutable(*executable);
    if (!bundle) return std::nullopt;
    std::ifstream in(*bundle + "/" + std::string(bundlelayout::kInfoPath), std::ios::binary);
    if (!in) return std::nullopt;
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<BundleInfo> info = BundleInfo::parse(bytes);
    if (!info) return std::nullopt;
    return info->identifier;
}

namespace {

// Processes running this same executable file, found through /proc: the
// copies of a program started outside a bundle, which have no identifier of
// their own to be found by.
std::vector<RunningApplication> copiesOf(const std::string& executable,
                                         const std::string& bundleIdentifier) {
    namespace fs = std::filesystem;
    std::vector<RunningApplication> copies;
    for (int pid : processIDs()) {
        std::error_code unreadable;
        const fs::path target =
            fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", unreadable);
        if (unreadable || target != executable) continue;
        RunningApplication copy;
        copy.pid = static_cast<int32_t>(pid);
        copy.bundleIdentifier = bundleIdentifier;
        copies.push_back(copy);
    }
    return copies;
}

// Whether `pid` belongs to this user's desktop session: same user and, when
// this process has a display, the same display. One copy runs per session, as
// one copy runs per login on other systems; a copy on another display (a
// private test desktop, another seat) is left alone.
bool inThisSession(int32_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat info {};
    if (::stat(proc.c_str(), &info) != 0 || info.st_uid != ::getuid()) return false;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return true;
    std::ifstream in(proc + "/environ", std::ios::binary);
    const std::string environ((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    const std::string wanted = std::string("DISPLAY=") + display;
    size_t start = 0;
    while (start < environ.size()) {
        size_t end = environ.find('\0', start);
        if (end == std::string::npos) end = environ.size();
        if (environ.compare(start, end - start, wanted) == 0) return true;
        start = end + 1;
    }
    return false;
}

constexpr const char* kUsage =
    "Usage: koravel [--background]\n"
    "\n"
    "Fixes text typed in the wrong keyboard layout between Russian (ЙЦУКЕН) and\n"
    "English (QWERTY). Koravel lives in the system tray of an X11 session: tap\n"
    "Shift twice and the last word (or the selection) is converted in place and the\n"
    "layout switched; the same gesture again reverses it. Password fields are never\n"
    "touched. Only one copy runs per session; a second start exits at once.\n"
    "\n"
    "Options:\n"
    "  --background          start in the tray without opening the settings window\n"
    "  --native-acceptance   run the built-in acceptance test against a text editor\n"
    "  --version             print the version and exit\n"
    "  --help                print this text and exit\n"
    "\n"
    "See koravel(1) and koravel-convert(1).\n";

// "--help" and "--version" as every Linux program answers them: on standard
// output, status 0, before any desktop service is touched. Absent for any
// other command line.
std::optional<std::string> informationRequested(const std::vector<std::string>& arguments) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--help" || arguments[i] == "-h") return std::string(kUsage);
        if (arguments[i] == "--version") return "koravel " KORAVEL_VERSION "\n";
    }
    return std::nullopt;
}

}  // namespace

int linuxMain(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    if (!isInstallerMode(arguments)) {
        if (std::optional<std::string> text = informationRequested(arguments)) {
            std::fputs(text->c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    LinuxUpdaterSystem updater;

    EntryServices entry;
    entry.installUpdate = [&updater](const std::vector<std::string>& installerArguments) {
        UpdaterSystem system = updater.system(nullptr);
        applyUpdate(installerArguments, UpdateRelease::bundleID, std::nullopt, system);
    };
    entry.mainBundleIdentifier = [&updater] { return ownBundleIdentifier(updater.processes); };
    entry.runningApplications = [&updater](std::string_view bundleIdentifier) {
        std::vector<RunningApplication> running =
            updater.processes.runningApplications(std::string(bundleIdentifier));
        std::optional<std::string> executable = updater.processes.executablePath();
        if (executable && !bundlelayout::bundleOfExecutable(*executable)) {
            for (RunningApplication& copy : copiesOf(*executable, std::string(bundleIdentifier)))
                running.push_back(std::move(copy));
        }
        std::erase_if(running,
                      [](const RunningApplication& other) { return !inThisSession(other.pid); });
        return running;
    };
    entry.pid = static_cast<int32_t>(::getpid());
    entry.writeErrorLine = writeStandardErrorLine;
    entry.runApplication = [&] {
#if KORAVEL_DESKTOP_APPLICATION
        return runDesktopApplication(argc, argv, updater);
#else
        writeStandardErrorLine(
            "[Koravel] Built without the desktop backend: only --install-update is available");
        return 1;
#endif
    };
    return runEntry(arguments, entry);
}

}  // namespace koravel
