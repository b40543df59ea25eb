#include "tests/support/foreign_words.h"

#include <cctype>

namespace koravel::testing {

std::optional<std::string> foreignWord(std::string_view text) {
    for (std::string_view symbol : {"⌘", "⌥", "⌃"}) {
        if (text.find(symbol) != std::string_view::npos) return std::string(symbol);
    }
    auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    for (std::string_view word : {"Mac", "macOS", "MACOS", "Option", "Command", "Finder"}) {
        for (size_t at = text.find(word); at != std::string_view::npos;
             at = text.find(word, at + 1)) {
            const size_t end = at + word.size();
            const bool alone =
                (at == 0 || !letter(text[at - 1])) && (end == text.size() || !letter(text[end]));
            if (alone || word != "Mac") return std::string(word);
        }
    }
    return std::nullopt;
}

}  // namespace koravel::testing
