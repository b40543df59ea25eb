#include "app/linux_entry.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "main/app/entry.h"
#include "main/updater/bundle_info.h"
#include "main/updater/installer.h"
#include "main/updater/update_release.h"
#include "platform/linux/archive_unpack.h"
#include "platform/linux/linux_process_environment.h"
#include "platform/linux/linux_updater_system.h"
#include "platform/linux/posix_processes.h"

#if KORAVEL_DESKTOP_APPLICATION
#include "app/desktop_application.h"
#include "platform/linux/desktop/session_instance.h"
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

constexpr const char* kUsage =
    "Usage: koravel [--background]\n"
    "\n"
    "Fixes text typed in the wrong keyboard layout between Russian (ЙЦУКЕН) and\n"
    "English (QWERTY). Koravel lives in the tray of an X11 session: tap Shift twice\n"
    "and the last word (or the selection) is converted in place and the layout\n"
    "switched; the same gesture again reverses it. Password fields are never\n"
    "touched. One copy runs per session: starting it again opens the running\n"
    "copy's settings window.\n"
    "\n"
    "Options:\n"
    "  --background          start in the tray without opening the settings window\n"
    "  --native-acceptance   run the built-in acceptance test against a text editor\n"
    "  --version             print the version and exit\n"
    "  --help                print this text and exit\n"
    "\n"
    "See koravel(1) and koravel-convert(1).\n";

// "--help" and "--version" as Linux programs answer them: on standard output,
// status 0, before any desktop service is touched. Absent for any other
// command line.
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
        updater.files.setArchiveReader(installerArchiveReader(installerArguments));
        UpdaterSystem system = updater.system(nullptr);
        applyUpdate(installerArguments, UpdateRelease::bundleID, std::nullopt, system);
    };
    entry.mainBundleIdentifier = [&updater] { return ownBundleIdentifier(updater.processes); };
#if KORAVEL_DESKTOP_APPLICATION
    std::unique_ptr<SessionInstance> instance;
    entry.claimSession = [&instance](const std::string& bundleIdentifier, bool showOther) {
        SessionInstance::Claim claim = SessionInstance::Claim::noBus;
        instance = SessionInstance::claim(bundleIdentifier, claim);
        switch (claim) {
            case SessionInstance::Claim::owner:
                return true;
            case SessionInstance::Claim::noBus:
                writeStandardErrorLine(
                    "[Koravel] No session bus: another copy in this session cannot be found");
                return true;
            case SessionInstance::Claim::another:
                if (showOther && !SessionInstance::activateOwner(bundleIdentifier))
                    writeStandardErrorLine("[Koravel] Koravel already runs but did not answer");
                return false;
        }
        return true;
    };
#else
    entry.claimSession = [](const std::string&, bool) { return true; };
#endif
    entry.writeErrorLine = writeStandardErrorLine;
    entry.runApplication = [&] {
#if KORAVEL_DESKTOP_APPLICATION
        return runDesktopApplication(argc, argv, updater, instance.get());
#else
        writeStandardErrorLine(
            "[Koravel] Built without the desktop backend: only --install-update is available");
        return 1;
#endif
    };
    return runEntry(arguments, entry);
}

}  // namespace koravel
