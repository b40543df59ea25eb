#pragma once

#include <cstdint>
#include <vector>

namespace koravel {

// A byte string: documents, archives, signatures.
using Bytes = std::vector<std::uint8_t>;

}  // namespace koravel
