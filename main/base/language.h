#pragma once

#include <string>

namespace koravel {

// Language codes of the two layouts: "en" (QWERTY) and "ru" (ЙЦУКЕН).
using Language = std::string;

inline const Language kEnglish = "en";
inline const Language kRussian = "ru";

// The other of the two layouts; anything that is not "ru" counts as English.
inline Language otherLanguage(const Language& language) {
    return language == kRussian ? kEnglish : kRussian;
}

}  // namespace koravel
