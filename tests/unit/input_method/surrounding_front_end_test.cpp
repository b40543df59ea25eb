#include "frontends/input_method/surrounding_front_end.h"

#include <gtest/gtest.h>

#include <string>

#include "main/engine/unicode.h"
#include "platform/sim/sim_clock.h"

namespace koravel::input_method {
namespace {

// A client as the framework side sees it: its text reaches the front end a
// moment (10 ms of virtual time) after each change, and it carries out
// deletions in its own unit, whatever the reading claims.
class FakeClient final : public InputContext {
  public:
    explicit FakeClient(sim::SimClock& clock) : clock_(clock) {}

    std::optional<FocusReading> focus() override {
        if (!focused) return std::nullopt;
        FocusReading reading;
        reading.serial = serial;
        reading.password = password;
        reading.application = {42, applicationId};
        reading.surrounding = SurroundingReading{unicode::toUtf8(reported_), reportedCursor_,
                                                 reportedCursor_, TextUnit::codePoints};
        reading.current = current_;
        reading.deletionUnit = claimedDeletionUnit;
        return reading;
    }

    bool edit(uint64_t forSerial, int64_t deleteOffset, int64_t deleteLength,
              std::u16string_view commit) override {
        ++edits;
        if (!focused || forSerial != serial) return false;
        // Code points of this text are UTF-16 units; bytes count 2 for Cyrillic.
        auto units = [&](int64_t from, int64_t count) {
            int64_t at = from, left = std::abs(count);
            const int step = count < 0 ? -1 : 1;
            while (left > 0) {
                const char16_t c = text[static_cast<size_t>(step < 0 ? at - 1 : at)];
                left -= actualDeletionUnit == TextUnit::utf8Bytes && c >= 0x80 ? 2 : 1;
                at += step;
            }
            return at;
        };
        const int64_t from = units(cursor, deleteOffset);
        const int64_t to = units(from, deleteLength);
        text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
        text.insert(static_cast<size_t>(from), commit);
        cursor = from + static_cast<int64_t>(commit.size());
        changed();
        return true;
    }

    // The client's text changed (typing, an edit): the report follows later.
    void changed() {
        current_ = false;
        clock_.scheduleDesktop(0.01, [this] { report(); });
    }
    void report() {
        reported_ = text;
        reportedCursor_ = cursor;
        current_ = true;
    }

    bool focused = true;
    uint64_t serial = 1;
    bool password = false;
    std::optional<std::string> applicationId = "org.gnome.TextEditor";
    std::optional<TextUnit> claimedDeletionUnit = TextUnit::codePoints;
    TextUnit actualDeletionUnit = TextUnit::codePoints;
    std::u16string text;
    int64_t cursor = 0;
    int edits = 0;

  private:
    sim::SimClock& clock_;
    std::u16string reported_;
    int64_t reportedCursor_ = 0;
    bool current_ = false;
};

class SurroundingFrontEndTest : public ::testing::Test {
  protected:
    void type(std::u16string text) {
        client.text = std::move(text);
        client.cursor = static_cast<int64_t>(client.text.size());
        client.report();
    }

    sim::SimClock clock;
    FakeClient client{clock};
    SurroundingFrontEnd frontEnd{client, clock};
};

TEST_F(SurroundingFrontEndTest, ReplacesTheLastWordAndConfirmsItByReadingBack) {
    type(u"да ghbdtn ");
    std::optional<Field> field = frontEnd.field();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->value, u"да ghbdtn ");
    EXPECT_EQ(field->range, (TextRange{10, 0}));
    EXPECT_EQ(field->pid, 42);
    ASSERT_TRUE(frontEnd.replace(*field, {3, 6}, u"привет"));
    EXPECT_EQ(client.text, u"да привет ");
    EXPECT_EQ(client.cursor, 10);
    // The field is still the same one, and the caret is where the core puts it.
    std::optional<Field> after = frontEnd.sameField(field->element, field->pid);
    ASSERT_TRUE(after);
    EXPECT_TRUE(frontEnd.select(*after, {10, 0}));
    EXPECT_FALSE(frontEnd.select(*after, {3, 6}));
}

TEST_F(SurroundingFrontEndTest, WaitsForTheTextTheLastKeyMade) {
    type(u"ghbdt");
    client.text += u'n';
    client.cursor = 6;
    client.changed();
    std::optional<Field> field = frontEnd.field();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->value, u"ghbdtn");
    // A client that never reported its text gives no field to plan against.
    FakeClient silent(clock);
    silent.text = u"abc";
    SurroundingFrontEnd stale(silent, clock);
    EXPECT_FALSE(stale.field());
}

TEST_F(SurroundingFrontEndTest, NothingOfAPasswordFieldOrAProtectedApplication) {
    type(u"ghbdtn");
    std::optional<Field> field = frontEnd.field();
    ASSERT_TRUE(field);
    for (auto [password, id] : {std::pair<bool, std::string>{true, "org.gnome.TextEditor"},
                                {false, "org.keepassxc.KeePassXC"}}) {
        client.password = password;
        client.applicationId = id;
        EXPECT_FALSE(frontEnd.focusedElement()) << id;
        EXPECT_FALSE(frontEnd.field()) << id;
        EXPECT_FALSE(frontEnd.replace(*field, {0, 6}, u"привет")) << id;
    }
    EXPECT_EQ(client.edits, 0);
    EXPECT_EQ(client.text, u"ghbdtn");
}

TEST_F(SurroundingFrontEndTest, RefusesWhenTheFieldIsNoLongerTheSnapshot) {
    type(u"ghbdtn");
    std::optional<Field> field = frontEnd.field();
    ASSERT_TRUE(field);
    type(u"ghbdtn ");
    EXPECT_FALSE(frontEnd.replace(*field, {0, 6}, u"привет"));
    type(u"ghbdtn");
    client.serial = 2;  // another field with the same text
    EXPECT_FALSE(frontEnd.replace(*field, {0, 6}, u"привет"));
    EXPECT_EQ(client.edits, 0);
}

TEST_F(SurroundingFrontEndTest, AnEditTheClientCountsDifferentlyIsNotConfirmed) {
    type(u"руддщ ");
    client.actualDeletionUnit = TextUnit::utf8Bytes;
    std::optional<Field> field = frontEnd.field();
    ASSERT_TRUE(field);
    EXPECT_FALSE(frontEnd.replace(*field, {0, 5}, u"hello"));
    EXPECT_EQ(client.edits, 1);
    EXPECT_NE(client.text, u"hello ");
}

TEST_F(SurroundingFrontEndTest, WithTheDeletionUnitUnknownOnlyDeletionsCountedAlikeAreMade) {
    client.claimedDeletionUnit.reset();
    client.actualDeletionUnit = TextUnit::utf8Bytes;
    type(u"да ghbdtn");
    std::optional<Field> latin = frontEnd.field();
    ASSERT_TRUE(latin);
    ASSERT_TRUE(frontEnd.replace(*latin, {3, 6}, u"привет"));
    EXPECT_EQ(client.text, u"да привет");
    std::optional<Field> cyrillic = frontEnd.field();
    ASSERT_TRUE(cyrillic);
    EXPECT_FALSE(frontEnd.replace(*cyrillic, {3, 6}, u"ghbdtn"));
    EXPECT_EQ(client.text, u"да привет");
    EXPECT_EQ(client.edits, 1);
}

TEST_F(SurroundingFrontEndTest, AwaitingStopsWhenTheFocusMoves) {
    type(u"ghbdtn");
    std::optional<Field> field = frontEnd.field();
    ASSERT_TRUE(field);
    const double start = clock.uptime();
    clock.scheduleDesktop(0.02, [&] { client.serial = 3; });
    EXPECT_FALSE(frontEnd.awaitValue(u"привет", *field, std::nullopt));
    EXPECT_LT(clock.uptime() - start, 0.05);
    client.focused = false;
    EXPECT_FALSE(frontEnd.application());
    EXPECT_FALSE(frontEnd.field());
}

}  // namespace
}  // namespace koravel::input_method
