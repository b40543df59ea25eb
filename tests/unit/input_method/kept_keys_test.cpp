#include "frontends/input_method/kept_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koravel::input_method {
namespace {

// A key as a front end sees it: its code, press or release, and whether it is
// a modifier; the name is what the test reads back.
struct Key {
    std::string name;
    uint32_t code;
    bool release = false;
    bool modifier = false;
};

class KeptKeysTest : public ::testing::Test {
  protected:
    KeptKeys<Key> kept;
    bool holding = false;
    std::vector<std::string> app;  // what reached the application, in order

    // A key of the focused field, as the front end handles it.
    void type(const Key& key) {
        if (kept.mustWait(key.code, key.release, key.modifier, holding))
            kept.keep(key, key.code, key.release);
        else
            app.push_back(key.name);
    }

    void replay() {
        kept.replay([&] { return holding; }, [] { return true; },
                    [&](const Key& key, bool) {
                        type(key);
                        return true;
                    },
                    [](const Key&, bool) {});
    }
};

TEST_F(KeptKeysTest, KeysThatComeDuringAHoldFollowItInOrder) {
    type({"a", 30});
    holding = true;
    type({"a up", 30, true});          // its press went on: so does its release
    type({"shift", 42, false, true});  // modifiers are never kept
    type({"d", 32});
    type({"d up", 32, true});
    type({"shift up", 42, true, true});
    type({"f", 33});
    holding = false;
    // Behind kept keys a new one waits too, until they have gone.
    type({"f up", 33, true});
    type({"g", 34});
    EXPECT_EQ(app, (std::vector<std::string>{"a", "a up", "shift", "shift up"}));
    replay();
    EXPECT_EQ(app, (std::vector<std::string>{"a", "a up", "shift", "shift up", "d", "d up", "f",
                                             "f up", "g"}));
}

TEST_F(KeptKeysTest, ANewHoldStopsTheReplayAndKeepsTheRest) {
    holding = true;
    type({"d", 32});
    type({"f", 33});
    holding = false;
    kept.replay([&] { return holding; }, [] { return true; },
                [&](const Key& key, bool) {
                    app.push_back(key.name);
                    holding = true;  // the first key starts another correction
                    return true;
                },
                [](const Key&, bool) {});
    EXPECT_EQ(app, (std::vector<std::string>{"d"}));
    holding = false;
    replay();
    EXPECT_EQ(app, (std::vector<std::string>{"d", "f"}));
}

TEST_F(KeptKeysTest, WithNothingFocusedTheKeptKeysAreDropped) {
    holding = true;
    type({"d", 32});
    holding = false;
    kept.replay([] { return false; }, [] { return false; },
                [&](const Key& key, bool) {
                    app.push_back(key.name);
                    return true;
                },
                [](const Key&, bool) {});
    type({"d up", 32, true});  // no longer kept: its press is gone
    EXPECT_EQ(app, (std::vector<std::string>{"d up"}));
}

}  // namespace
}  // namespace koravel::input_method
