#pragma once

// The program as a login item: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/koravel.desktop) that starts it with
// "--background".

#include <filesystem>
#include <optional>
#include <string>

#include "platform/login_items.h"

namespace koravel {

// The autostart folder: $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
std::optional<std::filesystem::path> autostartDirectory();
// A desktop entry Exec argument as the file holds it: quoted by the
// freedesktop.org Exec-key rules, then escaped as every string value is.
std::string quoteExecArgument(const std::string& argument);

class XdgLoginItems final : public LoginItems {
  public:
    // `executable`: the program the entry starts.
    explicit XdgLoginItems(std::filesystem::path executable);

    LoginItemStatus status() override;
    bool registerMainApp() override;
    bool unregisterMainApp() override;

  private:
    std::optional<std::filesystem::path> entryPath() const;

    std::filesystem::path executable_;
};

}  // namespace koravel
