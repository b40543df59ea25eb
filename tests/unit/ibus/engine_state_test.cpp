#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/ibus/engine_layouts.h"
#include "frontends/ibus/shared_focus.h"
#include "platform/sim/sim_clock.h"

namespace koravel::ibus {
namespace {

using input_method::TextUnit;

struct SentEdit {
    uint64_t serial;
    int64_t offset, length;
    std::string commit;
};

class SharedFocusTest : public ::testing::Test {
  protected:
    sim::SimClock clock;
    std::vector<SentEdit> edits;
    SharedFocus focus{[this](uint64_t serial, int64_t offset, int64_t length, std::string commit) {
                          edits.push_back({serial, offset, length, commit});
                      },
                      [this] { return clock.uptime(); }};
};

TEST_F(SharedFocusTest, GnomeShellCountsTheCursorInBytesAndItsDeletionsAreToBeFoundOut) {
    struct Case {
        const char* client;
        TextUnit cursor;
        std::optional<TextUnit> deletion;
    };
    for (const Case& c : {Case{"gnome-shell", TextUnit::utf8Bytes, std::nullopt},
                          Case{"gtk4-im:gedit", TextUnit::codePoints, TextUnit::codePoints}}) {
        focus.focusIn(c.client);
        focus.setSurrounding("привет", 12, 12);
        auto reading = focus.focus();
        ASSERT_TRUE(reading && reading->surrounding) << c.client;
        EXPECT_EQ(reading->surrounding->unit, c.cursor) << c.client;
        EXPECT_EQ(reading->deletionUnit, c.deletion) << c.client;
    }
    focus.setApplication({7, "org.gnome.gedit"}, TextUnit::utf8Bytes);
    EXPECT_EQ(focus.focus()->deletionUnit, TextUnit::utf8Bytes);
}

TEST_F(SharedFocusTest, AReadingIsStaleFromAKeyUntilTheTextArrivesOrAWhilePasses) {
    focus.focusIn("gnome-shell");
    EXPECT_TRUE(focus.focus()->current);  // nothing typed yet
    focus.setSurrounding("ghbdt", 5, 5);
    clock.runFor(0.01);
    focus.keySent();
    EXPECT_FALSE(focus.focus()->current);
    clock.runFor(0.01);
    focus.setSurrounding("ghbdtn", 6, 6);
    EXPECT_TRUE(focus.focus()->current);
    // A key that changed nothing gets no report: the last text counts again.
    clock.runFor(0.01);
    focus.keySent();
    clock.runFor(0.1);
    EXPECT_FALSE(focus.focus()->current);
    clock.runFor(0.1);
    EXPECT_TRUE(focus.focus()->current);
}

TEST_F(SharedFocusTest, EditsGoOnlyToTheFieldTheyWerePlannedFor) {
    focus.focusIn("gnome-shell");
    const uint64_t first = focus.serial();
    EXPECT_TRUE(focus.edit(first, -6, 6, u"привет"));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].commit, "привет");
    EXPECT_FALSE(focus.focus()->current);  // the edit's text is still to come

    focus.focusIn("gnome-shell");
    EXPECT_NE(focus.serial(), first);
    EXPECT_FALSE(focus.edit(first, -6, 6, u"привет"));
    focus.setPassword(true);
    EXPECT_FALSE(focus.edit(focus.serial(), 0, 0, u"x"));
    focus.focusOut();
    EXPECT_FALSE(focus.edit(focus.serial(), 0, 0, u"x"));
    EXPECT_EQ(edits.size(), 1u);
}

TEST_F(SharedFocusTest, NothingOfAPasswordFieldIsKept) {
    focus.focusIn("gnome-shell");
    focus.setSurrounding("ghbdtn", 6, 6);
    focus.setPassword(true);
    EXPECT_TRUE(focus.password());
    EXPECT_FALSE(focus.focus()->surrounding);
    focus.setSurrounding("●●●", 9, 9);
    EXPECT_FALSE(focus.focus()->surrounding);
    focus.focusOut();
    EXPECT_TRUE(focus.password());  // no field: keys are left alone
}

TEST(EngineLayouts, SelectionAndToggleShowTheLayoutAndTellTheObserversOnTheMainQueue) {
    sim::SimClock clock;
    std::vector<Language> shown;
    EngineLayouts layouts(clock, [&](const Language& language) { shown.push_back(language); });
    int changes = 0;
    Subscription observer = layouts.observeChanges([&] { ++changes; });

    EXPECT_EQ(layouts.current()->languages, std::vector<std::string>{"en"});
    auto sources = layouts.list(false);
    ASSERT_TRUE(sources);
    ASSERT_EQ(sources->size(), 2u);
    EXPECT_TRUE(layouts.select((*sources)[1]));
    EXPECT_EQ(layouts.language(), kRussian);
    EXPECT_EQ(changes, 0);  // told on the main queue, not at once
    clock.runUntilIdle();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(layouts.select((*sources)[1]));  // already current: no change
    layouts.toggle();
    clock.runUntilIdle();
    EXPECT_EQ(layouts.language(), kEnglish);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(shown, (std::vector<Language>{kRussian, kEnglish}));
    EXPECT_FALSE(layouts.select(InputSource{"xkb:de", "German", {"de"}}));
    observer.reset();
    layouts.toggle();
    clock.runUntilIdle();
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace koravel::ibus
