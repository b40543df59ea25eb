// Replacement in another application's field: the exactness check, the
// selection wait, the attribute method and the typing method.

#include <gtest/gtest.h>

#include "main/keyboard/synthetic_marker.h"
#include "tests/support/pipeline.h"

namespace koravel::testing {
namespace {

// Eight "ghbdtn ", an emoji of two units and a space: 59 UTF-16 units.
const std::u16string kEmojiText = [] {
    std::u16string text;
    for (int i = 0; i < 8; ++i)
        text += u"ghbdtn ";
    return text + u"\U0001F600 ";
}();

std::u16string converted59() {
    std::u16string text;
    for (int i = 0; i < 8; ++i)
        text += u"привет ";
    return text + u"\U0001F600 ";
}

TEST(TypingMethod, TypesInChunksWithTheMarkerAndUndoes) {
    ASSERT_EQ(kEmojiText.size(), 59u);
    Pipeline p("com.apple.Safari");
    p.start();
    const TextRange all{0, 59};
    runSteps(
        p, "59 units with an emoji in Safari",
        {{"select all and correct",
          then({showing(kEmojiText, all), tapShiftTwice()}),
          {.text = converted59(), .selection = all, .language = "ru", .status = kManualSuccess}}});
    // Four key-downs of at most 16 units, each with its key-up; all marked,
    // all to Safari; the emoji is never split.
    std::vector<std::u16string> typed;
    for (const sim::SimKeyboard::Posted& posted : p.desktop.keyboard.posted) {
        EXPECT_EQ(posted.pid, p.editor->pid());
        EXPECT_EQ(posted.event.userData, kSyntheticEventMarker);
        EXPECT_EQ(posted.event.keyCode, 0);
        EXPECT_EQ(posted.event.flags, 0u);
        if (posted.event.type == kEventKeyDown) typed.push_back(posted.event.text);
    }
    ASSERT_EQ(typed.size(), 4u);
    ASSERT_EQ(p.desktop.keyboard.posted.size(), 8u);
    std::u16string joined;
    for (const std::u16string& chunk : typed) {
        EXPECT_LE(chunk.size(), 16u);
        EXPECT_FALSE(chunk.back() >= 0xD800 && chunk.back() <= 0xDBFF) << "split surrogate pair";
        joined += chunk;
    }
    EXPECT_EQ(utf8(joined), utf8(converted59()));
    // The marked keys never reached the monitor as the user's typing.
    EXPECT_EQ(p.app->pipeline().monitor().keyboardSpaceCount(), 0);
    runSteps(p, "undo in Safari",
             {{"undo",
               [](Pipeline& p) { p.app->pipeline().undo(); },
               {.text = kEmojiText, .selection = all, .language = "en", .status = kUndone}}});
}

TEST(TypingMethod, RefusesWhatItCannotType) {
    // A family emoji with skin tones: one character of 19 units.
    const std::u16string family =
        u"\U0001F468\U0001F3FB\u200D\U0001F469\U0001F3FB\u200D\U0001F467\U0001F3FB\u200D"
        u"\U0001F466\U0001F3FB";
    ASSERT_GT(family.size(), 16u);
    struct Case {
        const char* name;
        std::u16string text;
        bool typed;
        std::u16string converted = {};
    };
    const Case cases[] = {
        {"256 units are typed", std::u16string(256, u'f'), true, std::u16string(256, u'а')},
        {"257 units are refused", std::u16string(257, u'f'), false},
        {"a character longer than a chunk is refused", u"ghbdtn " + family, false},
    };
    for (const Case& c : cases) {
        Pipeline p("com.google.Chrome");
        p.start();
        const TextRange all{0, static_cast<int64_t>(c.text.size())};
        Expect expect{.text = c.text, .selection = all, .status = kReplaceFailed, .sounds = 1};
        if (c.typed) {
            expect = Expect{
                .text = c.converted, .selection = all, .status = kManualSuccess, .sounds = 0};
        }
        runSteps(
            p, c.name,
            {{"select all and correct", then({showing(c.text, all), tapShiftTwice()}), expect}});
        if (!c.typed) {
            EXPECT_TRUE(p.desktop.keyboard.posted.empty()) << c.name;
        }
    }
}

TEST(TypingMethod, RefusedWithoutPostingPermission) {
    Pipeline p("com.apple.Notes");
    p.desktop.keyboard.postPermitted = false;
    p.start();
    runSteps(p, "no posting permission",
             {{"type and correct",
               then({typing(u"ghbdtn"), tapShiftTwice()}),
               {.text = u"ghbdtn",
                .selection = TextRange{6, 0},
                .status = kReplaceFailed,
                .sounds = 1}}});
}

TEST(TypingMethod, UserTypingBetweenChunksStopsAndKeepsTheUntypedText) {
    Pipeline p("com.apple.Safari");
    p.start();
    const TextRange all{0, 59};
    p.show(kEmojiText, all);
    p.user.tapShift();
    p.user.wait(0.06);
    p.user.tapShift();
    // The correction starts now; the first chunk arrives 1 ms later, and the
    // user's key right after it, before the program looks again.
    p.desktop.after(0.003, [&p] { p.field().insert(u"x"); });
    p.user.wait(0.5);
    // Each chunk replaced only its own stretch, so the part of the selection
    // that was never typed is still there after the user's key.
    EXPECT_EQ(utf8(p.field().value()), "привет привет прx" + utf8(kEmojiText.substr(16)));
    EXPECT_EQ(p.desktop.keyboard.posted.size(), 2u) << "typing stopped after the first chunk";
    EXPECT_EQ(p.reports().back(), kReplaceFailed);
    EXPECT_FALSE(p.app->pipeline().correction().lastEdit().has_value());
}

TEST(Replace, WritesOnlyOverTheExactSnapshot) {
    struct Case {
        const char* name;
        std::function<void(Pipeline&)> meddle;  // after the snapshot, before replace()
        bool result;
        std::u16string text;
    };
    const Case cases[] = {
        {"unchanged field", nullptr, true, u"привет"},
        {"the user typed since", [](Pipeline& p) { p.field().insert(u"x"); }, false, u"ghbdtnx"},
        {"the caret moved",
         [](Pipeline& p) {
             p.field().select({2, 0});
         },
         false, u"ghbdtn"},
        {"focus went to another field of the app",
         [](Pipeline& p) { p.editor->focus(p.editor->addField(u"ghbdtn")); }, false, u"ghbdtn"},
        {"a click elsewhere while the selection is confirmed",
         [](Pipeline& p) {
             p.field().onWrite = [&p](std::string_view attribute) {
                 if (attribute == ax::kSelectedTextRange) p.field().select({1, 0});
             };
         },
         false, u"ghbdtn"},
        {"the writes show late but within the waits",
         [](Pipeline& p) { p.field().faults.writeDelay = 0.05; }, true, u"привет"},
        {"the selection never shows within its wait",
         [](Pipeline& p) { p.field().faults.writeDelay = 0.5; }, false, u"ghbdtn"},
        {"the write did not take and the user typed meanwhile",
         [](Pipeline& p) {
             p.field().onWrite = [&p](std::string_view attribute) {
                 if (attribute == ax::kSelectedText) p.field().load(u"ghbdtnx");
             };
         },
         false, u"ghbdtnx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline p;
        p.start();
        p.show(u"ghbdtn");
        std::optional<Field> snapshot = p.app->frontEnd().field();
        ASSERT_TRUE(snapshot);
        if (c.meddle) c.meddle(p);
        EXPECT_EQ(p.app->frontEnd().replace(*snapshot, {0, 6}, u"привет"), c.result);
        EXPECT_EQ(utf8(p.editor->windows().front()->elements.front()->value()), utf8(c.text));
    }
}

// A write that answers success while changing nothing (some browsers do) is
// followed by typing over the same selection; that application is typed into
// from then on, and only that one.
TEST(WriteMethod, LearnsTypingWhereTheWriteDidNotTake) {
    Pipeline p("org.example.Browser");
    p.start();
    int writes = 0;
    auto correctIn = [&](sim::SimTextElement& field) {
        field.onWrite = [&writes, &field](std::string_view attribute) {
            if (attribute != ax::kSelectedText) return;
            ++writes;
            field.load(u"ghbdtn");
        };
        field.setText(u"ghbdtn", TextRange{0, 6});
        std::optional<Field> snapshot = p.app->frontEnd().field();
        EXPECT_TRUE(snapshot);
        return snapshot && p.app->frontEnd().replace(*snapshot, {0, 6}, u"привет") &&
               field.value() == u"привет";
    };
    EXPECT_TRUE(correctIn(p.field()));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(p.desktop.keyboard.posted.size(), 2u) << "typed once";
    // The same application again: typed at once, no write tried.
    EXPECT_TRUE(correctIn(p.field()));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(p.desktop.keyboard.posted.size(), 4u);
    // Another application is written first.
    sim::SimApplication& other = p.launchOther("org.example.Other");
    EXPECT_TRUE(correctIn(*other.windows().front()->elements.front()));
    EXPECT_EQ(writes, 2);
}

// Firefox, whose writes never take, is typed into from its first correction.
TEST(WriteMethod, FirefoxIsTypedIntoFromTheStart) {
    Pipeline p("firefox-esr");
    p.start();
    int writes = 0;
    p.field().onWrite = [&writes](std::string_view attribute) {
        if (attribute == ax::kSelectedText) ++writes;
    };
    p.field().setText(u"ghbdtn", TextRange{0, 6});
    std::optional<Field> snapshot = p.app->frontEnd().field();
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(p.app->frontEnd().replace(*snapshot, {0, 6}, u"привет"));
    EXPECT_EQ(utf8(p.field().value()), "привет");
    EXPECT_EQ(writes, 0) << "no write tried";
}

// Where the application writes a stretch by its offsets (the Linux toolkits),
// the stretch is written in one step over the exact snapshot, never selected
// first; a write that did not take leaves the typing method over the untouched
// text, and a field that changed is left alone.
TEST(RangeWrite, WritesTheStretchInOneStepOverTheExactSnapshot) {
    using sim::SimAccessibility;
    struct Case {
        const char* name;
        std::function<void(Pipeline&)> meddle;  // after the snapshot, before replace()
        bool result;
        std::u16string text;
        std::vector<std::string> writes;  // accessibility writes, in order
        bool typed;
    };
    const std::string range(SimAccessibility::kReplaceText);
    const std::string selection(ax::kSelectedTextRange);
    const Case cases[] = {
        {"unchanged field", nullptr, true, u"привет", {range}, false},
        {"the user typed since",
         [](Pipeline& p) { p.field().insert(u"x"); },
         false,
         u"ghbdtnx",
         {},
         false},
        {"the write is refused: typed over the selected stretch",
         [](Pipeline& p) {
             p.field().faults.refusedWrites.emplace(SimAccessibility::kReplaceText);
         },
         true,
         u"привет",
         {selection},
         true},
        {"accepted, and the application put its text back: typed",
         [](Pipeline& p) {
             p.field().onWrite = [&p](std::string_view attribute) {
                 if (attribute == SimAccessibility::kReplaceText) p.field().load(u"ghbdtn");
             };
         },
         true,
         u"привет",
         {range, selection},
         true},
        {"accepted, and the text changed otherwise: left alone",
         [](Pipeline& p) {
             p.field().onWrite = [&p](std::string_view attribute) {
                 if (attribute == SimAccessibility::kReplaceText) p.field().load(u"ghbdtnx");
             };
         },
         false,
         u"ghbdtnx",
         {range},
         false},
        {"read-only field",
         [](Pipeline& p) { p.field().selectedTextSettable = false; },
         false,
         u"ghbdtn",
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline p;
        p.start();
        p.show(u"ghbdtn");
        p.field().writesRanges = true;
        std::optional<Field> snapshot = p.app->frontEnd().field();
        ASSERT_TRUE(snapshot);
        if (c.meddle) c.meddle(p);
        p.desktop.accessibility.writes.clear();
        EXPECT_EQ(p.app->frontEnd().replace(*snapshot, {0, 6}, u"привет"), c.result);
        EXPECT_EQ(utf8(p.field().value()), utf8(c.text));
        std::vector<std::string> writes;
        for (const auto& [id, attribute] : p.desktop.accessibility.writes)
            writes.push_back(attribute);
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(!p.desktop.keyboard.posted.empty(), c.typed);
        if (c.result) {
            EXPECT_EQ(p.field().selection(), (TextRange{6, 0}));
        }
    }
}

TEST(Replace, ReadOnlyFieldGetsItsSelectionBack) {
    Pipeline p;
    p.start();
    p.show(u"test ghbdtn", TextRange{5, 6});
    p.field().selectedTextSettable = false;
    std::optional<Field> snapshot = p.app->frontEnd().field();
    ASSERT_TRUE(snapshot);
    // The stretch replaced differs from the user's selection.
    EXPECT_FALSE(p.app->frontEnd().replace(*snapshot, {0, 4}, u"еуые"));
    EXPECT_EQ(utf8(p.field().value()), "test ghbdtn");
    EXPECT_EQ(p.field().selection(), (TextRange{5, 6}));
}

TEST(AwaitValue, StopsAtOnceWhenAnotherApplicationComesForward) {
    Pipeline p;
    p.start();
    p.show(u"abc");
    std::optional<Field> snapshot = p.app->frontEnd().field();
    ASSERT_TRUE(snapshot);
    const double before = p.desktop.clock.uptime();
    EXPECT_FALSE(p.app->frontEnd().awaitValue(u"never", *snapshot, std::nullopt));
    EXPECT_NEAR(p.desktop.clock.uptime() - before, 59 * 0.005, 1e-6) << "full wait when unchanged";
    p.launchOther("com.example.Other", u"abc");
    const double switched = p.desktop.clock.uptime();
    EXPECT_FALSE(p.app->frontEnd().awaitValue(u"abc", *snapshot, std::nullopt));
    EXPECT_EQ(p.desktop.clock.uptime(), switched);
    // No selection asked for: true wherever the caret is.
    p.desktop.workspace.makeFrontmost(p.editor->pid());
    p.field().select({1, 0});
    EXPECT_TRUE(p.app->frontEnd().awaitValue(u"abc", *snapshot, std::nullopt));
    EXPECT_FALSE(p.app->frontEnd().awaitValue(u"abc", *snapshot, TextRange{3, 0}));
}

}  // namespace
}  // namespace koravel::testing
