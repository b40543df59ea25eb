#include "main/updater/installer.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "main/updater/bundle_info.h"
#include "main/updater/bundle_manifest.h"
#include "main/updater/crypto.h"
#include "main/updater/update_error.h"

namespace koravel {

namespace installer {

std::optional<int> processID(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative) value = -value;
    if (value < 2 || value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<BundleInfo> readBundleInfo(Directory& folder, const std::string& name) {
    try {
        return BundleInfo::parse(folder.readFile(name + "/" + std::string(bundlelayout::kInfoPath),
                                                 bundlelayout::kMaxInfoBytes));
    } catch (const FileError&) {
        return std::nullopt;
    }
}

void runUpdateCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (const UpdateError&) {
        throw;
    } catch (const std::exception&) {
        throw UpdateError::commandFailed();
    }
}

void validateUpdatedBundle(Directory& folder, const std::string& name, const std::string& version,
                           const std::string& bundleID, const Bytes& publicKey) {
    auto info = readBundleInfo(folder, name);
    if (!info || info->identifier != bundleID) throw UpdateError::invalid();
    if (info->shortVersion != version) throw UpdateError::invalid();
    std::string executable =
        name + "/" + std::string(bundlelayout::kExecutableFolder) + "/" + "Koravel";
    bool located = false;
    try {
        located = info->executable == "Koravel" && folder.fileSize(executable).has_value();
    } catch (const FileError&) {
    }
    if (!located) throw UpdateError::invalid();

    bool signedIntact = false;
    try {
        Bytes manifest = folder.readFile(name + "/" + std::string(bundlelayout::kManifestPath),
                                         16 * 1024 * 1024);
        Bytes signature =
            folder.readFile(name + "/" + std::string(bundlelayout::kSignaturePath), 1024);
        signedIntact = bundlemanifest::verify(bundlemanifest::listBundle(folder, name), manifest,
                                              signature, publicKey);
    } catch (const FileError&) {
    }
    if (!signedIntact) throw UpdateError::commandFailed();
}

}  // namespace installer

namespace {

constexpr const char* kStaged = "Koravel.app";
constexpr const char* kFeedFile = "signed-feed.json";
constexpr const char* kArchiveFile = "update.zip";

bool hasAppExtension(const std::string& name) {
    auto dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 && name.substr(dot + 1) == "app";
}

void launchOld(UpdaterSystem& system, const std::string& target) {
    installer::runUpdateCommand(
        [&] { system.processes.launchApplication(target, {"--background"}); });
}

}  // namespace

void applyUpdate(const std::vector<std::string>& arguments, const std::string& bundleID,
                 const std::optional<std::string>& trustedKey, UpdaterSystem& system) {
    using installer::runUpdateCommand;
    // 1. The argument vector.
    if (arguments.size() != 6) throw UpdateError::invalid();
    auto pid = installer::processID(arguments[2]);
    if (!pid) throw UpdateError::invalid();

    // 2. The work directory (the installer's own folder) and the target.
    auto installerPath = system.files.resolvePath(arguments[0]);
    auto target = system.files.resolvePath(arguments[3]);
    if (!installerPath || !target) throw UpdateError::invalid();
    const std::string work = bundlelayout::parentPath(*installerPath);
    const std::string workName = bundlelayout::lastComponent(work);
    const std::string targetName = bundlelayout::lastComponent(*target);
    const std::string parent = bundlelayout::parentPath(*target);

    // 3. Where they are and what the target is.
    if (!workName.starts_with(kWorkPrefix) || bundlelayout::parentPath(work) != parent ||
        !hasAppExtension(targetName)) {
        throw UpdateError::invalid();
    }
    std::unique_ptr<Directory> folder;
    try {
        folder = system.files.openDirectory(parent);
    } catch (const FileError&) {
        throw UpdateError::invalid();
    }
    auto installedInfo = installer::readBundleInfo(*folder, targetName);
    if (!installedInfo || installedInfo->identifier != bundleID) throw UpdateError::invalid();

    // 4. The old process runs from the target. The watch is taken first so
    // that a process id reused after the check cannot pass for it.
    auto oldProcess = system.processes.watch(*pid);
    auto running = system.processes.runningApplication(*pid);
    if (!oldProcess || !running || running->bundlePath != target || !oldProcess->exists()) {
        throw UpdateError::invalid();
    }

    // 5. The feed, verified again from the file.
    auto workFolder = system.files.openDirectory(work);
    auto feedSize = workFolder->fileSize(kFeedFile);
    if (!feedSize || *feedSize > static_cast<std::int64_t>(UpdateRelease::kMaxFeedBytes)) {
        throw UpdateError::invalid();
    }
    Bytes feed = workFolder->readFile(kFeedFile, UpdateRelease::kMaxFeedBytes);
    UpdateRelease release = UpdateRelease::parse(feed, trustedKey);

    // 6. and 7. Versions and the archive's size.
    const std::string installed = installedInfo->shortVersion.value_or("");
    auto archiveSize = workFolder->fileSize(kArchiveFile);
    if (release.version != arguments[4] || !UpdateRelease::components(installed) ||
        !release.newer(installed) || archiveSize != release.mac.bytes) {
        throw UpdateError::invalid();
    }

    // 8. The archive's digest; these exact bytes are what gets unpacked.
    Bytes archive = workFolder->readFile(kArchiveFile, release.mac.bytes);
    if (static_cast<std::int64_t>(archive.size()) != release.mac.bytes ||
        updatecrypto::sha256Hex(archive) != release.mac.sha256) {
        throw UpdateError::invalid();
    }
    system.checkpoint("verified");

    // 9. Unpack into the work directory; only Koravel.app may come out of it.
    if (workFolder->contains(kStaged)) throw UpdateError::invalid();
    try {
        UnpackLimits limits;
        limits.topLevel = kStaged;
        workFolder->unpack(archive, limits);
    } catch (const ArchiveRejected&) {
        throw UpdateError::invalid();
    } catch (const FileError&) {
        throw UpdateError::commandFailed();
    }
    system.checkpoint("unpacked");

    // 10. The new bundle.
    Bytes key =
        updatecrypto::publicKeyFromText(trustedKey.value_or(UpdateRelease::trustedPublicKey));
    installer::validateUpdatedBundle(*workFolder, kStaged, release.version, bundleID, key);
    system.checkpoint("validated");

    // 11. Tell the old application to quit.
    workFolder->createEmptyFile("started");
    system.checkpoint("started");

    // 12. and 13. Wait for it to exit.
    for (int i = 0; i < 150 && oldProcess->exists(); ++i)
        system.sleep(0.1);
    if (oldProcess->exists()) throw UpdateError::commandFailed();
    system.checkpoint("old-exited");

    // 14. Swap: afterwards the new bundle is at the target, the old one staged.
    const std::string stagedPath = workName + "/" + kStaged;
    try {
        folder->exchange(stagedPath, targetName);
    } catch (const FileError&) {
        try {
            launchOld(system, *target);
        } catch (const UpdateError&) {
        }
        throw UpdateError::commandFailed();
    }
    system.checkpoint("swapped");

    // 15. to 17. Start the new version and wait for its answer.
    bool launched = true;
    try {
        runUpdateCommand([&] {
            system.processes.launchApplication(
                *target, {"--background", "--updated-from", work, arguments[5]});
        });
    } catch (const UpdateError&) {
        launched = false;
    }
    if (launched) {
        system.checkpoint("launched");
        for (int i = 0; i < 100 && !workFolder->contains("ready"); ++i)
            system.sleep(0.1);
        if (workFolder->contains("ready")) {
            folder->removeTree(workName);
            return;
        }
        for (const auto& application : system.processes.runningApplications(bundleID)) {
            if (application.bundlePath == target) return;
        }
    }

    // 18. Roll back to the old bundle and start it again.
    system.checkpoint("rolling-back");
    try {
        folder->exchange(stagedPath, targetName);
    } catch (const FileError&) {
        throw UpdateError::commandFailed();
    }
    system.checkpoint("rolled-back");
    launchOld(system, *target);
}

int runInstallerMode(const std::vector<std::string>& arguments, UpdaterSystem& system,
                     const std::function<void(std::string_view line)>& writeErrorLine,
                     const std::optional<std::string>& trustedKey) {
    try {
        applyUpdate(arguments, UpdateRelease::bundleID, trustedKey, system);
        return 0;
    } catch (const std::exception& error) {
        writeErrorLine(std::string("[Koravel] Update install failed: ") + error.what());
        return 1;
    }
}

void finishUpdate(const std::vector<std::string>& arguments, const std::string& bundleID,
                  UpdaterSystem& system) {
    try {
        std::size_t at = 0;
        while (at < arguments.size() && arguments[at] != "--updated-from")
            ++at;
        if (at == arguments.size() || arguments.size() != at + 3) return;
        auto work = system.files.resolvePath(arguments[at + 1]);
        auto executable = system.processes.executablePath();
        if (!work || !executable) return;
        auto ownBundle = bundlelayout::bundleOfExecutable(*executable);
        if (!ownBundle) return;
        auto resolvedBundle = system.files.resolvePath(*ownBundle);
        if (!resolvedBundle || !bundlelayout::lastComponent(*work).starts_with(kWorkPrefix) ||
            bundlelayout::parentPath(*work) != bundlelayout::parentPath(*resolvedBundle)) {
            return;
        }
        auto workFolder = system.files.openDirectory(*work);
        auto staged = installer::readBundleInfo(*workFolder, kStaged);
        if (!staged || staged->identifier != bundleID) return;
        if (arguments.back() == "login") {
            try {
                if (system.loginItems &&
                    system.loginItems->status() == LoginItemStatus::notRegistered) {
                    system.loginItems->registerMainApp();
                }
            } catch (...) {
            }
        }
        workFolder->createEmptyFile("ready");
    } catch (...) {
        // Nothing to report to: the installer notices the missing marker.
    }
}

}  // namespace koravel
