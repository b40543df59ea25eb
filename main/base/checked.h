#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace koravel {

// Increments a counter that must never wrap. Reaching the limit is a
// programming error (unreachable in practice), so it stops the program.
inline void checkedIncrement(int64_t& counter) {
    if (counter == std::numeric_limits<int64_t>::max()) {
        std::fputs("[Koravel] fatal: counter overflow\n", stderr);
        std::abort();
    }
    ++counter;
}

}  // namespace koravel
