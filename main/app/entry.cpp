#include "main/app/entry.h"

#include <algorithm>
#include <exception>

#include "main/app/shell_texts.h"

namespace koravel {

bool isInstallerMode(const std::vector<std::string>& arguments) {
    return arguments.size() >= 2 && arguments[1] == "--install-update";
}

int runEntry(const std::vector<std::string>& arguments, EntryServices& services) {
    if (isInstallerMode(arguments)) {
        std::string description;
        try {
            services.installUpdate(arguments);
            return 0;
        } catch (const std::exception& error) {
            description = error.what();
        } catch (...) {
            description = "unknown error";
        }
        services.writeErrorLine("[Koravel] Update install failed: " + description);
        return 1;
    }

    const std::string bundle =
        services.mainBundleIdentifier().value_or(std::string(shell::kDefaultBundleIdentifier));
    // Started again while it runs, the program is shown, as a launcher's
    // click on a running program shows it; a background start only stops.
    const bool showOther = std::find(arguments.begin(), arguments.end(),
                                     shell::kBackgroundArgument) == arguments.end();
    if (!services.claimSession(bundle, showOther)) return 0;

    return services.runApplication();
}

}  // namespace koravel
