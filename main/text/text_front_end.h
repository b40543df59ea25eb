#pragma once

// The text front end: everything the correction pipeline needs of "the
// focused field" of another application, and the one way it changes that
// field's text. The accessibility front end (AT-SPI on X11) implements it for
// the whole value of the field; an input-method front end (an IBus engine, a
// fcitx5 module) implements it for the text around the caret.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "main/base/text_range.h"
#include "main/text/field.h"
#include "platform/keyboard_events.h"

namespace koravel {

// What `Field::value` holds.
enum class FieldExtent {
    // The field's whole text: positions count from the start of the field.
    whole,
    // Only the text the application offers around the caret (an input method's
    // surrounding text): positions count from the start of that excerpt, which
    // may begin anywhere before the caret and changes as the caret moves.
    aroundCaret,
};

// The application that owns the focused field.
struct FieldApplication {
    // Its process; fields and edits carry it, and a field of another process is
    // another field. 0 when the front end cannot tell (the element alone then
    // identifies the field).
    int32_t pid = 0;
    // The identifier the per-application modes are keyed by (a desktop-file
    // or bundle identifier). Absent when unknown: no correction runs then.
    std::optional<std::string> id;
};

// The focused field without its text: the element (any reference the front end
// can compare with sameElement) and the owning process.
struct FocusedElement {
    ElementRef element;
    int32_t pid = 0;
};

class TextFrontEnd {
  public:
    virtual ~TextFrontEnd() = default;

    // What the values of this front end's fields hold; fixed for its lifetime.
    virtual FieldExtent extent() const = 0;

    // Whether the user has granted this program reading and writing other
    // applications' fields (false when unknown).
    virtual bool permitted() = 0;

    // The application whose field has the keyboard focus now; absent when there
    // is none or it cannot be told.
    virtual std::optional<FieldApplication> application() = 0;

    // The focused editable field, without reading its text. Absent when there is
    // none, when reading is not permitted, when it belongs to this program or to
    // an application whose text is never touched (password managers), and for a
    // password field: nothing of a password field is ever read.
    virtual std::optional<FocusedElement> focusedElement() = 0;

    // A snapshot of the focused field (as focusedElement() decides which field
    // that is): its text and its selection as a UTF-16 range within that text
    // (length 0: the caret). Absent when the text or the selection cannot be
    // read, or the selection does not lie within the text.
    virtual std::optional<Field> field() = 0;

    // Waits, within a short bounded time, until the focused field is `field`'s
    // element and shows exactly `expected`, with `selection` as its selection
    // when given. False once focus went to another field or application, or
    // when the time is up.
    virtual bool awaitValue(std::u16string_view expected, const Field& field,
                            std::optional<TextRange> selection) = 0;

    // Replaces `range` of `field`'s value by `text`, but only while the live
    // field still equals the snapshot `field` (element, process, value and
    // selection). True only when the field then shows exactly the planned
    // result; false when it refused, changed meanwhile or the result could not
    // be confirmed. The selection afterwards is the front end's; callers place
    // it with select().
    virtual bool replace(const Field& field, TextRange range, std::u16string_view text) = 0;

    // Places the selection (or the caret, length 0) of `field`'s element; true
    // when the application accepted it, which does not prove that it moved.
    virtual bool select(const Field& field, TextRange range) = 0;

    // Each key-down and click of the user's, as the monitor takes it (after it
    // reached the application), and the moments when what the user types can
    // no longer be followed (events lost, secure input, paused): a front end
    // that knows some fields only from the keys typed into them follows them.
    virtual void keyObserved(const KeyboardEvent&) {}
    virtual void typingLost() {}

    // After field() gave nothing: whether that is because the focused window
    // shows no text and its last word was not typed since the last click,
    // focus change or editing key.
    virtual bool lastWordUnknown() { return false; }

    // The identifier of application(); absent when either is unknown.
    std::optional<std::string> applicationId() {
        std::optional<FieldApplication> owner = application();
        if (!owner) return std::nullopt;
        return owner->id;
    }

    // The focused field when it is that element of that process; absent
    // otherwise.
    std::optional<Field> sameField(const ElementRef& element, int32_t pid) {
        std::optional<Field> current = field();
        if (!current || !koravel::sameElement(*current, element, pid)) return std::nullopt;
        return current;
    }
};

}  // namespace koravel
