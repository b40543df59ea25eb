#include "app/unavailable_services.h"

namespace koravel {

bool ProcessListWorkspace::openURL(std::string_view url) {
    // Only web addresses have a handler here; settings-pane addresses have none.
    if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
    try {
        processes_.launch("/usr/bin/xdg-open", {"xdg-open", std::string(url)}, "/");
        return true;
    } catch (const LaunchError&) {
        return false;
    }
}

void ProcessListWorkspace::openFile(const std::string&, const std::string&,
                                    std::function<void(const OpenResult&)> completion) {
    OpenResult result;
    result.error = "opening files is not available";
    completion(result);
}

}  // namespace koravel
