#include "frontends/fcitx5/fcitx5_focus.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace koravel::fcitx5 {
namespace {

using Edit = std::tuple<uint64_t, int64_t, int64_t, std::string>;

class Fcitx5FocusTest : public ::testing::Test {
  protected:
    std::vector<Edit> edits;
    Fcitx5Focus focus{[this](uint64_t serial, int64_t offset, int64_t length, std::string commit) {
        edits.emplace_back(serial, offset, length, commit);
    }};

    static input_method::SurroundingReading text(std::string utf8, int64_t cursor) {
        return {std::move(utf8), cursor, cursor, input_method::TextUnit::codePoints};
    }
};

TEST_F(Fcitx5FocusTest, AReadingIsCurrentOnlyOnceTheTextAfterTheLastKeyArrived) {
    focus.focusIn({0, "org.example.Editor"}, false);
    EXPECT_FALSE(focus.focus()->current);  // nothing reported yet
    focus.setSurrounding(text("ghbdt", 5));
    EXPECT_TRUE(focus.focus()->current);
    focus.keySent();
    auto stale = focus.focus();
    EXPECT_FALSE(stale->current);
    EXPECT_EQ(stale->surrounding->utf8, "ghbdt");
    focus.setSurrounding(text("ghbdtn", 6));
    auto reading = focus.focus();
    EXPECT_TRUE(reading->current);
    EXPECT_EQ(reading->surrounding->utf8, "ghbdtn");
    EXPECT_EQ(reading->application.id, "org.example.Editor");
}

TEST_F(Fcitx5FocusTest, NothingOfAPasswordFieldIsKeptOrEdited) {
    uint64_t serial = focus.focusIn({}, false);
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

TEST_F(Fcitx5FocusTest, EditsGoOnlyToTheFieldTheyWerePlannedFor) {
    uint64_t first = focus.focusIn({}, false);
    focus.setSurrounding(text("ghbdtn", 6));
    ASSERT_TRUE(focus.edit(first, -6, 6, u"привет"));
    EXPECT_EQ(edits, (std::vector<Edit>{{first, -6, 6, "привет"}}));
    // The edit makes what was read stale until the client reports again.
    EXPECT_FALSE(focus.focus()->current);

    uint64_t second = focus.focusIn({}, false);
    EXPECT_NE(second, first);
    EXPECT_FALSE(focus.edit(first, -6, 6, u"x"));
    focus.focusOut();
    EXPECT_FALSE(focus.focus());
    EXPECT_FALSE(focus.edit(second, -6, 6, u"x"));
    EXPECT_TRUE(focus.password());  // no field: keys are left alone
    EXPECT_EQ(edits.size(), 1u);
}

}  // namespace
}  // namespace koravel::fcitx5
