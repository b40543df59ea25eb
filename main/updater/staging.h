#pragma once

#include <memory>
#include <string>

#include "main/updater/installer.h"
#include "platform/bytes.h"
#include "platform/processes.h"

namespace koravel {

// What the running application hands to its installer.
struct StagingRequest {
    std::string bundlePath;      // links resolved
    std::string executablePath;  // the running program, copied as "installer"
    Bytes archive;               // verified against the feed
    Bytes feed;                  // the signed document exactly as fetched
    std::string version;         // the release's version
    int processID = 0;           // this application's
    bool loginItem = false;      // registered to open at login
};

// A work directory name: ".koravel-update-" + a random UUID in upper case.
std::string newWorkDirectoryName();

// Stages an installation next to the bundle and starts the installer, then
// waits (300 polls, 50 ms apart) until it reports "started". Blocking: run it
// off the main thread. On success the installer owns the work directory and
// is returned still running; on failure the work directory is removed and the
// error is thrown (the file system's, the launch error, or
// UpdateError.commandFailed when the installer never took over).
std::unique_ptr<ChildProcess> stageInstallation(const StagingRequest& request,
                                                UpdaterSystem& system);

}  // namespace koravel
