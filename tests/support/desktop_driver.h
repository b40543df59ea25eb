#pragma once

// Drives the simulated desktop the way a person would: typing with pauses,
// Shift taps, chords, clicks, waiting. Between keys the main queue runs, so the
// program sees the keys as it would see real typing.
//
//   DesktopDriver user(desktop);
//   user.type(u"ghbdtn");
//   user.doubleShift();
//   user.wait(0.4);
//   EXPECT_EQ(user.text(), u"привет");

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/base/text_range.h"
#include "platform/keyboard_vocabulary.h"
#include "platform/sim/sim_desktop.h"

namespace koravel::testing {

class DesktopDriver {
  public:
    explicit DesktopDriver(sim::SimDesktop& desktop) : desktop_(desktop) {}

    // Types each UTF-16 unit (surrogate pairs together) as a key-down carrying the
    // text and a key-up, `interval` seconds apart (the wait follows each key).
    void type(std::u16string_view text, double interval = 0.05);
    // One key-down and key-up with the given flags; `text` empty: the layout decides.
    void key(int64_t keyCode, uint64_t flags = 0, std::u16string text = {}, double hold = 0.03);
    // Presses and releases a Shift key, held `hold` seconds.
    void tapShift(bool left = true, double hold = 0.04);
    // Two quick Shift taps (as a person does it), then `settle` seconds of waiting.
    void doubleShift(double settle = 0.35);
    // Control+Option (or the given modifiers) with a key, then `settle` seconds.
    void chord(int64_t keyCode, uint64_t flags = flag::kControl | flag::kOption,
               double settle = 0.3);
    // A left click into the focused field, placing the caret or a selection there.
    void click(std::optional<TextRange> selection = std::nullopt);
    // Lets `seconds` pass (the program works meanwhile).
    void wait(double seconds) { desktop_.runFor(seconds); }

    // The focused field's live text and selection (empty / {0,0} without one).
    std::u16string text() const;
    TextRange selection() const;
    // The current input source's language.
    std::optional<std::string> language() const { return desktop_.inputSources.currentLanguage(); }

    // One step of a scenario; a table row holds a list of them:
    //   {"last word", {typeText(u"ghbdtn"), doubleShift(), waitFor(0.4)}, u"привет"}
    using Step = std::function<void(DesktopDriver&)>;
    void play(const std::vector<Step>& steps) {
        for (const auto& step : steps)
            step(*this);
    }

  private:
    void modifierEvent(int64_t keyCode, uint64_t flags);

    sim::SimDesktop& desktop_;
};

// Scenario steps (see DesktopDriver::play).
inline DesktopDriver::Step typeText(std::u16string text, double interval = 0.05) {
    return [=](DesktopDriver& user) { user.type(text, interval); };
}
inline DesktopDriver::Step pressKey(int64_t keyCode, uint64_t flags = 0) {
    return [=](DesktopDriver& user) { user.key(keyCode, flags); };
}
inline DesktopDriver::Step doubleShift(double settle = 0.35) {
    return [=](DesktopDriver& user) { user.doubleShift(settle); };
}
inline DesktopDriver::Step chord(int64_t keyCode, double settle = 0.3) {
    return
        [=](DesktopDriver& user) { user.chord(keyCode, flag::kControl | flag::kOption, settle); };
}
inline DesktopDriver::Step clickAt(TextRange selection) {
    return [=](DesktopDriver& user) { user.click(selection); };
}
inline DesktopDriver::Step waitFor(double seconds) {
    return [=](DesktopDriver& user) { user.wait(seconds); };
}

}  // namespace koravel::testing
