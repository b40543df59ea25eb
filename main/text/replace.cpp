#include "main/text/replace.h"

#include <unicode/ustring.h>

#include <array>
#include <string_view>

#include "main/keyboard/synthetic_marker.h"
#include "main/text/text_events.h"

namespace koravel {

namespace {

constexpr int kSelectionPolls = 16;
constexpr double kPollInterval = 0.005;
// Typed replacements are bounded so that a correction never turns into a long
// stream of events; longer ones are refused.
constexpr size_t kLongestTypedText = 256;
constexpr size_t kChunkLimit = 16;

// Applications known to take accessible writes badly: they are typed into
// from the first correction on. This is only a first guess; any other
// application whose write does not take is learned. Firefox answers a write
// with success and changes nothing, and learning that costs its first
// correction a wait that a loaded machine may not give it.
constexpr std::array<std::string_view, 16> kTypingApplications = {"com.apple.Safari",
                                                                  "com.google.Chrome",
                                                                  "com.apple.Notes",
                                                                  "com.openai.codex",
                                                                  "chromium",
                                                                  "org.chromium.Chromium",
                                                                  "google-chrome",
                                                                  "Google-chrome",
                                                                  "firefox",
                                                                  "firefox-esr",
                                                                  "org.mozilla.firefox",
                                                                  "org.kde.kate",
                                                                  "kate",
                                                                  "org.kde.kwrite",
                                                                  "kwrite",
                                                                  "org.kde.ghostwriter"};

bool isTypingApplication(const std::optional<std::string>& bundleIdentifier) {
    if (!bundleIdentifier) return false;
    for (std::string_view typing : kTypingApplications) {
        if (*bundleIdentifier == typing) return true;
    }
    return false;
}

KeyboardEvent syntheticKey(bool down, std::u16string text = {}) {
    return keyEvent(down, 0, 0, kSyntheticEventMarker, std::move(text));
}

// A terminal's Backspace takes one code point.
int32_t codePoints(std::u16string_view text) {
    return u_countChar32(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace

Replacement::Replacement(FieldAccess& access, Accessibility& accessibility,
                         KeyboardEvents& keyboard, MainQueue& queue, TypedKeys& typed)
    : access_(access),
      accessibility_(accessibility),
      keyboard_(keyboard),
      queue_(queue),
      typed_(typed) {}

bool Replacement::replace(const Field& field, TextRange range, std::u16string_view text) {
    // The user changed nothing since the caller's snapshot.
    std::optional<Field> live = access_.field();
    if (!live || live->pid != field.pid || !sameElement(live->element, field.element) ||
        live->value != field.value || live->range != field.range)
        return false;
    if (range.location < 0 || range.length < 0 ||
        range.end() > static_cast<int64_t>(field.value.size()))
        return false;
    if (field.retypeOnly) return retype(field, range, text);
    // Write by the method the application takes: write and read back; where
    // the write did not take, type, and keep typing there for the session.
    const std::u16string expected = replacing(field.value, range, text);
    std::optional<FieldApplication> front = access_.application();
    const std::optional<std::string> id = front ? front->id : std::nullopt;
    bool typing = typesInto(id);
    if (!typing) {
        // Where the application writes a stretch by its offsets, nothing is
        // selected first.
        switch (writeRange(field, range, text, expected)) {
            case RangeWrite::confirmed:
                return true;
            case RangeWrite::failed:
                return false;
            case RangeWrite::didNotTake:
                if (id) learnedTyping_.insert(*id);
                typing = true;
                break;
            case RangeWrite::unavailable:
                break;
        }
    }
    // Select the stretch and confirm the selection.
    if (!setSelection(accessibility_, field.element, range)) return false;
    if (!selectionShown(field, range)) return false;
    if (typing) return typeReplacement(field, range, text, expected);
    std::optional<bool> written = writeReplacement(field, range, text, expected);
    if (written) return *written;
    if (id) learnedTyping_.insert(*id);
    return typeReplacement(field, range, text, expected);
}

bool Replacement::typesInto(const std::optional<std::string>& application) const {
    return isTypingApplication(application) ||
           (application && learnedTyping_.contains(*application));
}

bool Replacement::retype(const Field& field, TextRange range, std::u16string_view text) {
    // Only what lies between the stretch and the caret can be taken back.
    const TextRange caret = field.range;
    if (caret.length != 0 || range.end() > caret.location) return false;
    const std::u16string_view value = field.value;
    const std::u16string_view erased = value.substr(
        static_cast<size_t>(range.location), static_cast<size_t>(caret.location - range.location));
    const std::u16string typed =
        std::u16string(text) +
        std::u16string(value.substr(static_cast<size_t>(range.end()),
                                    static_cast<size_t>(caret.location - range.end())));
    std::optional<std::vector<std::u16string>> chunks;
    if (keyboard_.mayPost() && typed.size() <= kLongestTypedText &&
        erased.size() <= kLongestTypedText)
        chunks = TextEvents::chunks(typed, kChunkLimit);
    if (!chunks) return false;
    auto press = [&](const KeyboardEvent& down, const KeyboardEvent& up) {
        return keyboard_.postToProcess(field.pid, down) && keyboard_.postToProcess(field.pid, up);
    };
    for (int32_t i = codePoints(erased); i > 0; --i)
        if (!press(keyEvent(true, key::kBackspace, 0, kSyntheticEventMarker),
                   keyEvent(false, key::kBackspace, 0, kSyntheticEventMarker)))
            return false;
    for (const std::u16string& chunk : *chunks)
        if (!press(syntheticKey(true, chunk), syntheticKey(false))) return false;
    // Keys alone tell nothing of the result: the watch follows what was typed.
    if (FieldAccess::isTypedWindow(field.element)) {
        typed_.retyped(field.pid, range.location, typed);
        return true;
    }
    const auto after = caret.location + static_cast<int64_t>(text.size()) - range.length;
    return access_.awaitValue(replacing(field.value, range, text), field, TextRange{after, 0});
}

bool Replacement::selectionShown(const Field& field, TextRange range) {
    std::optional<bool> shown = waitForSelection(field, range);
    return shown ? *shown : showsSnapshot(field, range);
}

std::optional<bool> Replacement::waitForSelection(const Field& field, TextRange range) {
    for (int poll = 0; poll < kSelectionPolls; ++poll) {
        std::optional<FocusedElement> focused = access_.focusedElement();
        if (!focused) return false;
        std::optional<std::u16string> value = textValue(accessibility_, focused->element);
        if (!value) return false;
        std::optional<TextRange> current = selection(accessibility_, focused->element);
        if (!current || current->end() > static_cast<int64_t>(value->size())) return false;
        if (!sameElement(field, focused->element, focused->pid)) return false;
        if (*value != field.value) return false;
        if (*current == range) return true;
        queue_.sleep(kPollInterval);
    }
    return std::nullopt;
}

bool Replacement::showsSnapshot(const Field& field, TextRange range) {
    std::optional<Field> fresh = access_.field();
    return fresh && sameElement(*fresh, field.element, field.pid) && fresh->value == field.value &&
           fresh->range == range;
}

bool Replacement::typeReplacement(const Field& field, TextRange range, std::u16string_view text,
                                  const std::u16string& expected) {
    std::optional<std::vector<std::u16string>> chunks;
    if (keyboard_.mayPost() && text.size() <= kLongestTypedText)
        chunks = TextEvents::chunks(text, kChunkLimit);
    if (!chunks || !showsSnapshot(field, range)) {
        // Nothing was typed: give the user's selection back.
        if (showsSnapshot(field, range)) setSelection(accessibility_, field.element, field.range);
        return false;
    }
    if (chunks->empty()) return expected == field.value;
    if (!access_.awaitValue(field.value, field, range)) return false;
    // When the replacement is as long as the range (a conversion of precomposed
    // text always is), each chunk replaces only its own stretch of the original:
    // typing that stops half-way then never deletes what it has not typed yet.
    const bool stretchwise = static_cast<int64_t>(text.size()) == range.length;
    std::u16string current = field.value;
    int64_t position = range.location;
    int64_t length = range.length;
    bool first = true;
    for (const std::u16string& chunk : *chunks) {
        const auto size = static_cast<int64_t>(chunk.size());
        if (stretchwise && size != length) {
            length = size;
            const TextRange stretch{position, length};
            if (!setSelection(accessibility_, field.element, stretch) ||
                !access_.awaitValue(current, field, stretch))
                return false;
        } else if (!first && !access_.awaitValue(current, field, TextRange{position, 0})) {
            return false;
        }
        first = false;
        if (!keyboard_.postToProcess(field.pid, syntheticKey(true, chunk)) ||
            !keyboard_.postToProcess(field.pid, syntheticKey(false)))
            return false;
        current = replacing(current, TextRange{position, length}, chunk);
        position += size;
        length = 0;
        if (!access_.awaitValue(current, field, TextRange{position, 0})) return false;
    }
    return current == expected;
}

Replacement::RangeWrite Replacement::writeRange(const Field& field, TextRange range,
                                                std::u16string_view text,
                                                const std::u16string& expected) {
    // A field that offers no writes is read-only: nothing is typed into it.
    if (!accessibility_.isAttributeSettable(field.element, ax::kSelectedText))
        return RangeWrite::failed;
    std::optional<bool> accepted =
        accessibility_.replaceText(field.element, field.value, range, text);
    if (!accepted) return RangeWrite::unavailable;
    if (*accepted && access_.awaitValue(expected, field, std::nullopt))
        return RangeWrite::confirmed;
    // Refused, or accepted and nothing changed: typing is safe only over the
    // untouched snapshot.
    std::optional<Field> live = access_.field();
    if (live && sameElement(*live, field.element, field.pid) && live->value == field.value)
        return RangeWrite::didNotTake;
    return RangeWrite::failed;
}

std::optional<bool> Replacement::writeReplacement(const Field& field, TextRange range,
                                                  std::u16string_view text,
                                                  const std::u16string& expected) {
    // A field that offers no writes is read-only: nothing is typed into it.
    if (!accessibility_.isAttributeSettable(field.element, ax::kSelectedText)) {
        setSelection(accessibility_, field.element, field.range);
        return false;
    }
    if (accessibility_.setAttribute(field.element, ax::kSelectedText,
                                    AccessibilityValue(std::u16string(text))) &&
        access_.awaitValue(expected, field, std::nullopt))
        return true;
    // Refused, or answered success and changed nothing (some browsers do):
    // typing is safe only over the untouched snapshot with the stretch selected.
    if (!setSelection(accessibility_, field.element, range) || !selectionShown(field, range)) {
        std::optional<Field> live = access_.field();
        if (live && sameElement(*live, field.element, field.pid) && live->value == field.value)
            setSelection(accessibility_, field.element, field.range);
        return false;
    }
    return std::nullopt;
}

}  // namespace koravel
