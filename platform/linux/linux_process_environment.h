#pragma once

// The program's own process on a POSIX system.

#include <string_view>
#include <vector>

#include "platform/process_environment.h"

namespace koravel {

class LinuxProcessEnvironment final : public ProcessEnvironment {
  public:
    LinuxProcessEnvironment(int argc, char** argv);

    std::vector<std::string> arguments() override { return arguments_; }
    std::optional<std::string> environmentVariable(std::string_view name) override;
    int32_t pid() override;
    void writeErrorLine(std::string_view line) override;

  private:
    std::vector<std::string> arguments_;
};

// Writes the line and a line feed to standard error in one write, so that
// lines of several threads never interleave. Usable before any service exists.
void writeStandardErrorLine(std::string_view line);

}  // namespace koravel
