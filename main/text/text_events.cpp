#include "main/text/text_events.h"

#include "main/engine/grapheme_cursor.h"

namespace koravel::TextEvents {

std::optional<std::vector<std::u16string>> chunks(std::u16string_view text, size_t limit) {
    std::vector<std::u16string> pieces;
    std::u16string current;
    unicode::GraphemeCursor cursor(text);
    TextRange character;
    while (cursor.next(character)) {
        const size_t length = static_cast<size_t>(character.length);
        if (length > limit) return std::nullopt;
        if (current.size() + length > limit) {
            pieces.push_back(std::move(current));
            current.clear();
        }
        current.append(text.substr(static_cast<size_t>(character.location), length));
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

}  // namespace koravel::TextEvents
