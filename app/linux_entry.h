#pragma once

// The program entry on Linux: the entry's decisions (main/app/entry.h) over
// the Linux file, process and desktop services.

#include <optional>
#include <string>

#include "platform/processes.h"

namespace koravel {

int linuxMain(int argc, char** argv);

// The identifier in the Info.json of the bundle this executable lies in;
// absent outside a bundle or when it cannot be read.
std::optional<std::string> ownBundleIdentifier(Processes& processes);

}  // namespace koravel
