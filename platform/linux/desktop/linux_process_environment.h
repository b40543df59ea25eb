#pragma once

// The program's own process on a POSIX system.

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

}  // namespace koravel
