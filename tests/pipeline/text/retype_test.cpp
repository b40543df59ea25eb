// Retyping: fields changed only at the caret (a terminal's read-only text, a
// window without accessibility known from the keys typed into it) get the
// manual correction as Backspaces and typed text, never the automatic one.

#include <gtest/gtest.h>

#include "main/keyboard/synthetic_marker.h"
#include "tests/support/pipeline.h"

namespace koravel::testing {
namespace {

inline constexpr const char* kWordUnknown =
    "Слово неизвестно: окно не показывает свой текст, а после щелчка, смены окна или клавиши "
    "правки слово не набиралось";

// The marked Backspaces posted so far.
size_t backspaces(const Pipeline& p) {
    size_t count = 0;
    for (const sim::SimKeyboard::Posted& posted : p.desktop.keyboard.posted)
        if (posted.event.type == kEventKeyDown && posted.event.keyCode == key::kBackspace &&
            posted.event.userData == kSyntheticEventMarker)
            ++count;
    return count;
}

void terminal(Pipeline& p) {
    p.field().role = std::u16string(ax::kTerminalRole);
    p.field().selectedTextSettable = false;
    // A write would show as a changed text without a Backspace.
    p.field().faults.refusedWrites = {std::string(ax::kSelectedText),
                                      std::string(ax::kSelectedTextRange)};
}

void outsideAccessibility(Pipeline& p) {
    p.editor->accessible = false;
}

TEST(Retyping, ManualCorrectionAndItsReversal) {
    struct Case {
        const char* name;
        void (*setup)(Pipeline&);
    };
    for (const Case& c : {Case{"a terminal", terminal},
                          Case{"a window known from its typed keys", outsideAccessibility}}) {
        SCOPED_TRACE(c.name);
        Pipeline p;
        c.setup(p);
        p.start();
        runSteps(p, c.name,
                 {{"type", typing(u"ntcn ghbdtn ")},
                  {"correct",
                   tapShiftTwice(),
                   {.text = u"ntcn привет ", .language = "ru", .status = kManualSuccess}},
                  {"the same gesture reverses",
                   tapShiftTwice(),
                   {.text = u"ntcn ghbdtn ", .language = "en", .status = kUndone}},
                  {"correct again and type on",
                   then({tapShiftTwice(), keyPress(2)}),  // the D key: в on the Russian layout
                   {.text = u"ntcn привет в", .language = "ru"}}});
        // The word and the space after it, each time.
        EXPECT_EQ(backspaces(p), 21u);
    }
}

TEST(Retyping, AutomaticModeLeavesItAlone) {
    for (auto setup : {terminal, outsideAccessibility}) {
        runScenario({"automatic mode",
                     [setup](Pipeline& p) {
                         setup(p);
                         p.desktop.defaults.setBool("autoEnabled", true);
                     },
                     {{"type a sentence",
                       then({typing(u"ghbdtn vbh "), waiting(2)}),
                       {.text = u"ghbdtn vbh ", .status = ""}}}});
    }
}

// What the watch cannot know: a word begun before a click, and anything at all
// after an editing key; the status says so. A Return starts a line that is known.
TEST(Retyping, WatchedKeysKnowOnlyWhatWasTypedSinceTheLastClickOrEditingKey) {
    struct Case {
        const char* name;
        std::function<void(Pipeline&)> act;
        std::u16string text;
        std::string status;
    };
    const Case cases[] = {
        {"a word begun before a click",
         then({typing(u"ghb"), [](Pipeline& p) { p.user.click(); }, typing(u"dtn"),
               tapShiftTwice()}),
         u"ghbdtn", kWordUnknown},
        {"an arrow key", then({typing(u"ntcn ghbdtn"), keyPress(key::kLeftArrow), tapShiftTwice()}),
         u"ntcn ghbdtn", kWordUnknown},
        {"the first word of a new line",
         then({keyPress(key::kReturn), typing(u"ghbdtn"), tapShiftTwice()}), u"\nпривет",
         kManualSuccess},
    };
    for (const Case& c : cases) {
        Pipeline p;
        outsideAccessibility(p);
        p.start();
        runSteps(p, c.name, {{"act", c.act, {.text = c.text, .status = c.status}}});
    }
}

// A terminal reading a password (echo off at a sudo prompt) is a password
// field: the gesture changes nothing there, and the Return that ends the
// password starts a line that is corrected as before.
TEST(Retyping, PasswordPromptIsLeftAlone) {
    auto prompt = [](bool up) { return [up](Pipeline& p) { p.editor->readsPassword = up; }; };
    for (auto setup : {terminal, outsideAccessibility}) {
        Pipeline p;
        setup(p);
        p.start();
        runSteps(
            p, "password prompt",
            {{"the gesture at the prompt",
              then({prompt(true), typing(u"ghbdtn"), tapShiftTwice()}),
              {.text = u"ghbdtn", .language = "en", .status = kFieldUnavailable}},
             {"the next line",
              then({keyPress(key::kReturn), prompt(false), typing(u"ghbdtn"), tapShiftTwice()}),
              {.text = u"ghbdtn\nпривет", .language = "ru", .status = kManualSuccess}}});
        EXPECT_EQ(backspaces(p), 6u) << "only the second line was retyped";
    }
}

// The watch keeps nothing of a password: neither its keys nor what stood
// before them on the line.
TEST(Retyping, WatchedKeysKeepNoPassword) {
    auto prompt = [](bool up) { return [up](Pipeline& p) { p.editor->readsPassword = up; }; };
    struct Case {
        const char* name;
        std::function<void(Pipeline&)> typed;
        std::u16string text;
    };
    const Case cases[] = {
        {"the password", then({keyPress(key::kReturn), prompt(true), typing(u"ghbdtn")}),
         u"\nghbdtn"},
        {"a line begun before the prompt came up",
         then({keyPress(key::kReturn), typing(u"ghb"), prompt(true), typing(u"dtn")}), u"\nghbdtn"},
    };
    for (const Case& c : cases) {
        Pipeline p;
        outsideAccessibility(p);
        p.start();
        runSteps(p, c.name,
                 {{"the prompt ends without a Return",
                   then({c.typed, prompt(false), tapShiftTwice()}),
                   {.text = c.text, .language = "en", .status = kWordUnknown}}});
        EXPECT_EQ(backspaces(p), 0u);
    }
}

}  // namespace
}  // namespace koravel::testing
