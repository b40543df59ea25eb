#pragma once

// The acceptance run's environment on a Linux desktop: the text editor that
// opens the fixture (mousepad), the approved applications, the folder next
// to the bundle (or next to the executable outside a bundle), atomic writes
// and the system clock.

#include <optional>
#include <string>
#include <string_view>

#include "platform/acceptance_environment.h"

namespace koravel {

class LinuxAcceptanceEnvironment final : public AcceptanceEnvironment {
  public:
    // `executable`: this program's path (absent: /proc/self/exe).
    explicit LinuxAcceptanceEnvironment(std::optional<std::string> executable = std::nullopt,
                                        AcceptanceSettings settings = defaultSettings());

    // mousepad; the browsers by their application identifiers; no notes target.
    static AcceptanceSettings defaultSettings();

    // The folder that holds "<name>.app" when the executable is its
    // Contents/bin/<program>, else the executable's own folder.
    static std::string folderNextTo(const std::string& executable);

    AcceptanceSettings settings() override { return settings_; }
    std::string reportFolder() override { return folder_; }
    // A fresh temporary file in the same folder, synced, then renamed over
    // the path.
    std::optional<std::string> writeFileAtomically(const std::string& path,
                                                   std::string_view bytes) override;
    double unixTime() override;

  private:
    AcceptanceSettings settings_;
    std::string folder_;
};

}  // namespace koravel
