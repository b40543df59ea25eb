#pragma once

#include <cstdint>

namespace koravel {

// Written into the source user-data field of every key event the program types
// into a field; the keyboard monitor ignores events that carry it. ("KRVL")
inline constexpr int64_t kSyntheticEventMarker = 0x4B52564C;

}  // namespace koravel
