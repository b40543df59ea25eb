#pragma once

// The menu-bar application on the Linux desktop: the Qt event loop, the X11
// services, the Qt interface, the settings file, hunspell and the updater.

#include "platform/linux/linux_updater_system.h"

namespace koravel {

class SessionInstance;

// Runs until the user quits; answers the event loop's status. 1 without an X
// display. `instance` (the session's claim, may be null) opens the settings
// window when the program is started again.
int runDesktopApplication(int& argc, char** argv, LinuxUpdaterSystem& updater,
                          SessionInstance* instance);

}  // namespace koravel
