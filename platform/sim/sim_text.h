#pragma once

// UTF-8 <-> UTF-16 for the simulated desktop's own bookkeeping (names,
// titles, file contents). Invalid input is replaced, never rejected.

#include <string>
#include <string_view>

namespace koravel::sim {

std::u16string utf16(std::string_view utf8);
std::string utf8(std::u16string_view utf16);

}  // namespace koravel::sim
