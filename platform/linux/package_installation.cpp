#include "platform/linux/package_installation.h"

#include "main/updater/bundle_info.h"

#ifndef KORAVEL_PACKAGE_MARKER
#error "KORAVEL_PACKAGE_MARKER: the marker's path relative to the installed executable's folder"
#endif

namespace koravel {

std::filesystem::path packageMarkerBeside(const std::filesystem::path& executable) {
    return (executable.parent_path() / KORAVEL_PACKAGE_MARKER).lexically_normal();
}

bool installedByPackage(const std::filesystem::path& executable) {
    if (executable.empty() || bundlelayout::bundleOfExecutable(executable.string())) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(packageMarkerBeside(executable), error);
}

}  // namespace koravel
