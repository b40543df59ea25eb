#pragma once

// Bytes as a file of their own in memory (memfd), for a program or library
// that reads a file: /proc/self/fd/N names it in this process, and a child
// reads it from its start. Gone once the descriptor is closed.

#include <string_view>

#include "platform/linux/posix_fd.h"

namespace koravel {

// Throws FileError when the file cannot be made or written.
Fd memoryFile(const char* name, std::string_view bytes);

}  // namespace koravel
