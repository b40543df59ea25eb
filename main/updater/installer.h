#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/updater/bundle_info.h"
#include "main/updater/update_release.h"
#include "platform/files.h"
#include "platform/login_items.h"
#include "platform/processes.h"

namespace koravel {

// What the installer and the hand-over work with. `sleep` and `checkpoint`
// exist so that tests can shorten the waits and stop the installer at a step.
struct UpdaterSystem {
    FileSystem& files;
    Processes& processes;
    LoginItems* loginItems = nullptr;  // none: "login" is not acted on
    std::function<void(double seconds)> sleep;
    std::function<void(std::string_view step)> checkpoint = [](std::string_view) {};
};

// The prefix of every installation work directory.
inline constexpr std::string_view kWorkPrefix = ".koravel-update-";

// Installer mode: verifies the handed-over feed and archive, unpacks and
// checks the new bundle, waits for the old application to exit, swaps the
// bundles and starts the new version, rolling back if it does not come up.
// `arguments` is the whole vector: installer path, "--install-update", old
// process id, bundle path, version, "login" or "manual". Throws UpdateError,
// or the error of a file read or of the feed parser.
void applyUpdate(const std::vector<std::string>& arguments, const std::string& bundleID,
                 const std::optional<std::string>& trustedKey, UpdaterSystem& system);

// Called by a starting application with its own arguments: when they say it
// was just installed ("--updated-from" <work> "login"|"manual"), registers the
// login item if asked and writes the "ready" marker. Never fails.
void finishUpdate(const std::vector<std::string>& arguments, const std::string& bundleID,
                  UpdaterSystem& system);

// The installer mode as the program entry runs it ("--install-update" as the
// first argument): applyUpdate with the built-in identifier and key. Answers
// the exit status, 0 or 1; a failure writes "[Koravel] Update install failed: "
// and the error's description (an UpdateError's case name).
int runInstallerMode(const std::vector<std::string>& arguments, UpdaterSystem& system,
                     const std::function<void(std::string_view line)>& writeErrorLine,
                     const std::optional<std::string>& trustedKey = std::nullopt);

namespace installer {

// Checks an unpacked bundle (`name` inside `folder`): identifier, version,
// executable "Koravel", then the signed manifest. Throws UpdateError: invalid
// for the first three, commandFailed for the manifest.
void validateUpdatedBundle(Directory& folder, const std::string& name, const std::string& version,
                           const std::string& bundleID, const Bytes& publicKey);

// Runs one step that stands in for an external program; any failure of it
// becomes UpdateError.commandFailed.
void runUpdateCommand(const std::function<void()>& command);

// The process id of the installer's arguments: a 32-bit decimal integer with
// an optional sign, at least 2.
std::optional<int> processID(std::string_view text);

// The information dictionary of `name` inside `folder`; absent if unreadable.
std::optional<BundleInfo> readBundleInfo(Directory& folder, const std::string& name);

}  // namespace installer

}  // namespace koravel
