#include "frontends/input_method/focus_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace koravel::input_method {
namespace {

using Edit = std::tuple<uint64_t, int64_t, int64_t, std::string>;

class FocusStateTest : public ::testing::Test {
  protected:
    std::vector<Edit> edits;
    double now = 10;
    FocusState focus{[this](uint64_t serial, int64_t offset, int64_t length, std::string commit) {
                         edits.emplace_back(serial, offset, length, commit);
                     },
                     [this] { return now; }};

    static SurroundingReading text(std::string utf8, int64_t cursor) {
        return {std::move(utf8), cursor, cursor, TextUnit::codePoints};
    }
};

TEST_F(FocusStateTest, AReadingIsCurrentOnlyOnceTheTextAfterTheLastKeyArrived) {
    focus.focusIn({0, "org.example.Editor"}, false, TextUnit::codePoints);
    focus.setSurrounding(text("ghbdt", 5));
    EXPECT_TRUE(focus.focus()->current);
    now += 0.01;
    focus.keySent();
    auto stale = focus.focus();
    EXPECT_FALSE(stale->current);
    EXPECT_EQ(stale->surrounding->utf8, "ghbdt");
    now += 0.01;
    focus.setSurrounding(text("ghbdtn", 6));
    auto reading = focus.focus();
    EXPECT_TRUE(reading->current);
    EXPECT_EQ(reading->surrounding->utf8, "ghbdtn");
    EXPECT_EQ(reading->application.id, "org.example.Editor");
}

TEST_F(FocusStateTest, NothingOfAPasswordFieldIsKeptOrEdited) {
    uint64_t serial = focus.focusIn({}, false, TextUnit::codePoints);
    focus.setSurrounding(text("hunter", 6));
    focus.setPassword(true);
    focus.setSurrounding(text("hunter2", 7));
    auto reading = focus.focus();
    ASSERT_TRUE(reading);
    EXPECT_TRUE(reading->password);
    EXPECT_FALSE(reading->surrounding);
    EXPECT_TRUE(focus.password());
    EXPECT_FALSE(focus.edit(serial, -6, 6, u"привет"));
    // Back to plain text: the old text is gone too.
    focus.setPassword(false);
    EXPECT_FALSE(focus.focus()->surrounding);
    EXPECT_TRUE(edits.empty());
}

TEST_F(FocusStateTest, EditsGoOnlyToTheFieldTheyWerePlannedFor) {
    uint64_t first = focus.focusIn({}, false, TextUnit::codePoints);
    focus.setSurrounding(text("ghbdtn", 6));
    now += 0.01;
    ASSERT_TRUE(focus.edit(first, -6, 6, u"привет"));
    EXPECT_EQ(edits, (std::vector<Edit>{{first, -6, 6, "привет"}}));
    // The edit makes what was read stale until the client reports again.
    EXPECT_FALSE(focus.focus()->current);

    uint64_t second = focus.focusIn({}, false, TextUnit::codePoints);
    EXPECT_NE(second, first);
    EXPECT_FALSE(focus.edit(first, -6, 6, u"x"));
    focus.focusOut();
    EXPECT_FALSE(focus.focus());
    EXPECT_FALSE(focus.edit(second, -6, 6, u"x"));
    EXPECT_TRUE(focus.password());  // no field: keys are left alone
    EXPECT_EQ(edits.size(), 1u);
}

}  // namespace
}  // namespace koravel::input_method
