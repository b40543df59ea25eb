#pragma once

// What an input-method front end knows of the field it serves, behind one small
// interface: the framework side (an IBus engine, a fcitx5 module) keeps it up
// to date from its own thread or loop and answers readings from the thread
// that runs the correction.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/input_method/surrounding_text.h"
#include "main/text/text_front_end.h"

namespace koravel::input_method {

// The client's text around the caret as last reported.
struct SurroundingReading {
    std::string utf8;
    int64_t cursor = 0;
    int64_t anchor = 0;
    TextUnit unit = TextUnit::codePoints;  // of cursor and anchor
};

// One consistent reading of the focused input context.
struct FocusReading {
    // Changes whenever the focus moves to another field (or back).
    uint64_t serial = 0;
    // A password field (purpose password or PIN, or hidden text): nothing of it
    // may be read.
    bool password = false;
    FieldApplication application;
    // Absent when the client offers no surrounding text.
    std::optional<SurroundingReading> surrounding;
    // Whether the surrounding text was reported after the last key that may
    // have changed the text (and after the last edit): a stale reading must not
    // be planned against.
    bool current = false;
    // What the client's deletions count; absent when it cannot be told (then
    // only deletions that count the same in either unit are made).
    std::optional<TextUnit> deletionUnit = TextUnit::codePoints;
};

class InputContext {
  public:
    virtual ~InputContext() = default;

    // The focused context; absent when no field has the focus.
    virtual std::optional<FocusReading> focus() = 0;

    // Deletes around the cursor and commits `commit`, in that order, in the
    // context with that serial. False when that context no longer has the focus
    // or the edit could not be sent.
    virtual bool edit(uint64_t serial, int64_t deleteOffset, int64_t deleteLength,
                      std::u16string_view commit) = 0;
};

}  // namespace koravel::input_method
