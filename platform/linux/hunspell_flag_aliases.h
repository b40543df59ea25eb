#pragma once

// Hunspell keeps a flag vector of its own for each word of a dictionary that
// writes the flags out on every line: some 166,000 small allocations (1.4 MB)
// for en_US and ru_RU, whose words share fewer than 2,000 distinct flag sets.
// A dictionary that names its flag sets once in the affix file ("AF") and
// refers to them by number shares them instead. withFlagAliases rewrites a
// dictionary into that form; hunspell answers alike for both.

#include <optional>
#include <string>
#include <string_view>

namespace koravel {

struct AliasedDictionary {
    std::string aff;
    std::string dic;
};

// The dictionary (.aff and .dic bytes) with flag aliases. Absent when there is
// nothing to share, or when the dictionary is not one the rewriting is sure of:
// it already has aliases, an affix rule carries continuation flags, or a word
// line has a backslash, a field after its flags or an empty flag field.
std::optional<AliasedDictionary> withFlagAliases(std::string_view aff, std::string_view dic);

}  // namespace koravel
