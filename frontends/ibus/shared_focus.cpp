#include "frontends/ibus/shared_focus.h"

namespace koravel::ibus {

SharedFocus::SharedFocus(Editor editor, Clock clock)
    : state_(std::move(editor), std::move(clock)) {}

void SharedFocus::focusIn(const std::string& client) {
    {
        std::lock_guard lock(mutex_);
        client_ = client;
    }
    // IBus's own clients count characters; through gnome-shell it depends on
    // the toolkit, which the host finds out.
    state_.focusIn({}, false,
                   client == "gnome-shell"
                       ? std::nullopt
                       : std::optional<input_method::TextUnit>(input_method::TextUnit::codePoints));
}

void SharedFocus::setSurrounding(std::string utf8, int64_t cursor, int64_t anchor) {
    // The surrounding text as GTK sends it through gnome-shell counts bytes;
    // other clients count characters.
    const input_method::TextUnit unit = client() == "gnome-shell"
                                            ? input_method::TextUnit::utf8Bytes
                                            : input_method::TextUnit::codePoints;
    state_.setSurrounding(input_method::SurroundingReading{std::move(utf8), cursor, anchor, unit});
}

std::string SharedFocus::client() const {
    std::lock_guard lock(mutex_);
    return client_;
}

}  // namespace koravel::ibus
