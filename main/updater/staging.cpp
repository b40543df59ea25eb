#include "main/updater/staging.h"

#include <sodium.h>

#include <cstdio>

#include "main/updater/bundle_info.h"
#include "main/updater/update_error.h"

namespace koravel {

std::string newWorkDirectoryName() {
    unsigned char random[16];
    if (sodium_init() < 0) throw UpdateError::commandFailed();
    randombytes_buf(random, sizeof random);
    random[6] = static_cast<unsigned char>((random[6] & 0x0F) | 0x40);  // version 4
    random[8] = static_cast<unsigned char>((random[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", random[0],
                  random[1], random[2], random[3], random[4], random[5], random[6], random[7],
                  random[8], random[9], random[10], random[11], random[12], random[13], random[14],
                  random[15]);
    return std::string(kWorkPrefix) + text;
}

std::unique_ptr<ChildProcess> stageInstallation(const StagingRequest& request,
                                                UpdaterSystem& system) {
    const std::string work =
        bundlelayout::parentPath(request.bundlePath) + "/" + newWorkDirectoryName();
    auto folder = system.files.createPrivateDirectory(work);
    std::unique_ptr<ChildProcess> installer;
    try {
        folder->writeFile("update.zip", request.archive, 0600);
        folder->writeFile("signed-feed.json", request.feed, 0600);
        folder->copyFile("installer", request.executablePath);
        const std::string installerPath = work + "/installer";
        installer = system.processes.launch(
            installerPath,
            {installerPath, "--install-update", std::to_string(request.processID),
             request.bundlePath, request.version, request.loginItem ? "login" : "manual"},
            work);
    } catch (...) {
        system.files.removeTree(work);
        throw;
    }
    for (int poll = 0; poll < 300; ++poll) {
        if (!installer->isRunning() || folder->contains("started")) break;
        system.sleep(0.05);
    }
    if (installer->isRunning() && folder->contains("started")) return installer;
    if (installer->isRunning()) {
        installer->terminate();
        installer->wait();
    }
    system.files.removeTree(work);
    throw UpdateError::commandFailed();
}

}  // namespace koravel
