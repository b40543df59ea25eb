#pragma once

// The program's own process: arguments, environment, identifier, and its
// standard error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravel {

class ProcessEnvironment {
  public:
    virtual ~ProcessEnvironment() = default;

    // The command-line arguments; element 0 is the executable's path.
    virtual std::vector<std::string> arguments() = 0;
    // The variable's value (possibly empty); absent when it is not set.
    virtual std::optional<std::string> environmentVariable(std::string_view name) = 0;
    // This process's identifier.
    virtual int32_t pid() = 0;
    // Writes `line` and a line feed to standard error, in one piece.
    virtual void writeErrorLine(std::string_view line) = 0;
};

}  // namespace koravel
