#include "tests/support/desktop_driver.h"

namespace koravel::testing {

void DesktopDriver::key(int64_t keyCode, uint64_t flags, std::u16string text, double hold) {
    desktop_.keyboard.userEvent(keyEvent(true, keyCode, flags, 0, text));
    desktop_.runFor(hold);
    desktop_.keyboard.userEvent(keyEvent(false, keyCode, flags));
}

void DesktopDriver::type(std::u16string_view text, double interval) {
    for (size_t i = 0; i < text.size(); ++i) {
        size_t units = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
        std::u16string unit(text.substr(i, units));
        i += units - 1;
        int64_t keyCode = 0;
        uint64_t flags = 0;
        if (auto found = sim::SimKeyboard::keyFor(unit.front()); found && units == 1) {
            keyCode = found->first;
            if (found->second) flags |= flag::kShift;
        }
        desktop_.keyboard.userEvent(keyEvent(true, keyCode, flags, 0, unit));
        desktop_.keyboard.userEvent(keyEvent(false, keyCode, flags));
        desktop_.runFor(interval);
    }
}

void DesktopDriver::modifierEvent(int64_t keyCode, uint64_t flags) {
    KeyboardEvent event;
    event.type = kEventFlagsChanged;
    event.keyCode = keyCode;
    event.flags = flags;
    desktop_.keyboard.userEvent(event);
}

void DesktopDriver::tapShift(bool left, double hold) {
    int64_t code = left ? key::kLeftShift : key::kRightShift;
    uint64_t device = left ? flag::kLeftShiftDevice : flag::kRightShiftDevice;
    modifierEvent(code, flag::kShift | device);
    desktop_.runFor(hold);
    modifierEvent(code, 0);
}

void DesktopDriver::doubleShift(double settle) {
    tapShift(true, 0.04);
    desktop_.runFor(0.06);
    tapShift(true, 0.04);
    desktop_.runFor(settle);
}

void DesktopDriver::chord(int64_t keyCode, uint64_t flags, double settle) {
    key(keyCode, flags);
    desktop_.runFor(settle);
}

void DesktopDriver::click(std::optional<TextRange> selection) {
    KeyboardEvent event;
    event.type = kEventLeftMouseDown;
    desktop_.keyboard.userEvent(event);
    if (auto* field = desktop_.focusedField(); field && selection) field->select(*selection);
}

std::u16string DesktopDriver::text() const {
    auto* field = desktop_.focusedField();
    return field ? field->value() : std::u16string();
}

TextRange DesktopDriver::selection() const {
    auto* field = desktop_.focusedField();
    return field ? field->selection() : TextRange{};
}

}  // namespace koravel::testing
