#pragma once

// What a text of the Linux build must not say: the names of another system,
// its keys and its programs.

#include <optional>
#include <string>
#include <string_view>

namespace koravel::testing {

// The first foreign word in `text` ("Mac", "macOS", "⌘", "⌥", "⌃", "Option",
// "Command", "Finder"); absent when there is none. "Mac" counts as a word of
// its own, not inside another ("Machine").
std::optional<std::string> foreignWord(std::string_view text);

}  // namespace koravel::testing
