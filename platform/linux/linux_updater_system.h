#pragma once

#include <chrono>
#include <thread>

#include "main/updater/installer.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/posix_processes.h"

namespace koravel {

// The updater's file and process services on Linux, with real sleeps (the
// installer is a single-threaded process of its own).
struct LinuxUpdaterSystem {
    PosixFileSystem files;
    PosixProcesses processes;

    UpdaterSystem system(LoginItems* loginItems) {
        return UpdaterSystem{
            files, processes, loginItems,
            [](double seconds) {
                std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            },
            [](std::string_view) {}};
    }
};

}  // namespace koravel
