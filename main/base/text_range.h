#pragma once

#include <cstdint>
#include <string>

namespace koravel {

// A stretch of a field's text: location and length in UTF-16 code units, as
// accessibility services report a selection. A length of 0 is a caret.
struct TextRange {
    int64_t location = 0;
    int64_t length = 0;

    constexpr int64_t end() const { return location + length; }
    friend constexpr bool operator==(const TextRange&, const TextRange&) = default;
};

// "{location, length}", the form used in diagnostics and reports.
inline std::string describe(const TextRange& range) {
    return "{" + std::to_string(range.location) + ", " + std::to_string(range.length) + "}";
}

}  // namespace koravel
