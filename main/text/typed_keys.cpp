#include "main/text/typed_keys.h"

#include "main/engine/key_characters.h"

namespace koravel {

namespace {

// A longer run is cut at its start, which then is unknown.
constexpr size_t kLongestText = 256;

// A Return ends the line: what follows starts the next one (a terminal's
// prompt ends with a space or a sign, never inside a word).
bool endsLine(const KeyboardEvent& event) {
    return event.keyCode == key::kReturn && !(event.flags & flag::kOtherModifiers);
}

}  // namespace

void TypedKeys::keyDown(const KeyboardEvent& event, int32_t pid,
                        const std::optional<Language>& layout) {
    // The desktop's own chords (Koravel's hot keys among them) never reach the window.
    if ((event.flags & flag::kControl) && (event.flags & flag::kOption)) return;
    if (pid == 0 || !layout) return forget();
    if (pid != pid_) forget();
    pid_ = pid;
    if (endsLine(event)) {
        typed_ = Typed{{}, true};
        return;
    }
    // Chords, Tab (completion), the arrows, Backspace and every other
    // non-character key edit or move in ways the watch does not follow.
    std::optional<char16_t> character;
    if (!(event.flags & flag::kOtherModifiers) && event.keyCode != key::kTab)
        character = keyCharacter(event.keyCode, (event.flags & flag::kShift) != 0, *layout);
    if (!character) return forget();
    typed_.text.push_back(*character);
    if (typed_.text.size() > kLongestText) {
        typed_.text.erase(0, typed_.text.size() - kLongestText);
        typed_.startsLine = false;
    }
}

void TypedKeys::secretKeyDown(const KeyboardEvent& event, int32_t pid) {
    forget();
    if (!endsLine(event)) return;
    pid_ = pid;
    typed_.startsLine = true;
}

void TypedKeys::forget() {
    pid_ = 0;
    typed_ = {};
}

std::optional<TypedKeys::Typed> TypedKeys::typed(int32_t pid) const {
    if (pid == 0 || pid != pid_ || (typed_.text.empty() && !typed_.startsLine)) return std::nullopt;
    return typed_;
}

void TypedKeys::retyped(int32_t pid, int64_t location, std::u16string_view text) {
    if (pid != pid_ || location < 0 || location > static_cast<int64_t>(typed_.text.size()))
        return forget();
    typed_.text.replace(static_cast<size_t>(location), std::u16string::npos, text);
}

}  // namespace koravel
