#pragma once

// The rows an acceptance run without a target records with both hot keys
// free, in run order: the simulated run and the one on a real desktop must
// both record exactly these.

#include <string>
#include <vector>

namespace koravel::testing {

std::vector<std::string> expectedAcceptanceRows();

}  // namespace koravel::testing
