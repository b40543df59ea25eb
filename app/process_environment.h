#pragma once

// This process as the application sees it: its arguments, environment,
// identifier and standard error.

#include <string>
#include <vector>

#include "platform/process_environment.h"

namespace koravel {

class PosixProcessEnvironment final : public ProcessEnvironment {
  public:
    explicit PosixProcessEnvironment(std::vector<std::string> arguments)
        : arguments_(std::move(arguments)) {}

    std::vector<std::string> arguments() override { return arguments_; }
    std::optional<std::string> environmentVariable(std::string_view name) override;
    int32_t pid() override;
    void writeErrorLine(std::string_view line) override;

  private:
    std::vector<std::string> arguments_;
};

// Writes the line and a line feed to standard error in one write.
void writeStandardErrorLine(std::string_view line);

}  // namespace koravel
