#include "app/linux_entry.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/process_environment.h"
#include "main/app/entry.h"
#include "main/updater/bundle_info.h"
#include "main/updater/installer.h"
#include "main/updater/update_release.h"
#include "platform/linux/linux_updater_system.h"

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
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code unreadable;
        const fs::path target = fs::read_symlink(entry.path() / "exe", unreadable);
        if (unreadable || target != executable) continue;
        RunningApplication copy;
        copy.pid = static_cast<int32_t>(std::stol(name));
        copy.bundleIdentifier = bundleIdentifier;
        copies.push_back(copy);
    }
    return copies;
}

}  // namespace

int linuxMain(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    LinuxUpdaterSystem updater;

    EntryServices entry;
    entry.installUpdate = [&updater](const std::vector<std::string>& installerArguments) {
        UpdaterSystem system = updater.system(nullptr);
        applyMacUpdate(installerArguments, UpdateRelease::bundleID, std::nullopt, system);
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
