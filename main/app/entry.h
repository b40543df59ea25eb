#pragma once

// The program entry's decisions: installer mode, the single-instance check,
// then the application. The executable's main() supplies the services and
// returns the status this answers.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravel {

struct EntryServices {
    // Installs a handed-over update (installer mode) from the whole argument
    // vector; throws on failure, its description says why.
    std::function<void(const std::vector<std::string>& arguments)> installUpdate;
    // This program's bundle identifier; absent outside a bundle.
    std::function<std::optional<std::string>()> mainBundleIdentifier;
    // Makes this copy the one copy of the session for that bundle identifier:
    // true when it is (also when nothing can tell); false when another copy
    // runs, which has then been asked to show its settings window if
    // `showOther` is true.
    std::function<bool(const std::string& bundleIdentifier, bool showOther)> claimSession;
    std::function<void(std::string_view line)> writeErrorLine;
    // Creates the application and runs its event loop until it quits; answers
    // the loop's status (0 when it ends normally).
    std::function<int()> runApplication;
};

// Whether the arguments select installer mode: "--install-update" exactly, as
// element 1.
bool isInstallerMode(const std::vector<std::string>& arguments);

// The exit status: installer mode 0 or 1; 0 when another copy already runs
// (it shows its settings window unless "--background" was given; nothing else
// is done); otherwise the status of the application's loop.
int runEntry(const std::vector<std::string>& arguments, EntryServices& services);

}  // namespace koravel
