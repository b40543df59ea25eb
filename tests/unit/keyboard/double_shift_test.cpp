#include "main/keyboard/double_shift.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koravel {
namespace {

constexpr int64_t kLeft = 56;
constexpr int64_t kRight = 60;

// One input to the detector and the answer expected from it.
struct Step {
    enum Kind { press, release, other, reset } kind;
    double time = 0;
    int64_t code = kLeft;
    bool otherModifiers = false;
    bool fires = false;
};

Step down(double time, int64_t code = kLeft, bool modifiers = false) {
    return {Step::press, time, code, modifiers, false};
}
Step up(double time, bool fires = false, int64_t code = kLeft, bool modifiers = false) {
    return {Step::release, time, code, modifiers, fires};
}
Step otherKey() {
    return {Step::other};
}
Step reset() {
    return {Step::reset};
}

struct Scenario {
    std::string name;
    std::vector<Step> steps;
};

TEST(DoubleShift, Scenarios) {
    const std::vector<Scenario> scenarios = {
        {"acceptance-run timing", {down(1.0), up(1.04), down(1.10), up(1.14, true)}},
        {"hold of exactly 0.3 s is not a tap", {down(0), up(0.3), down(0.4), up(0.45)}},
        {"hold of 0.299 s is a tap", {down(0), up(0.299), down(0.4), up(0.45, true)}},
        {"gap of exactly 0.35 s completes", {down(0), up(0.05), down(0.3), up(0.4, true)}},
        // Seconds from nanosecond timestamps do not subtract exactly.
        {"exact limits far from zero",
         {down(0.4), up(0.7), down(0.8), up(0.85), down(1.95), up(2.0), down(2.3), up(2.35, true)}},
        {"gap of 0.351 s does not, and starts a new pair",
         {down(0), up(0.05), down(0.3), up(0.401), down(0.5), up(0.55, true)}},
        {"left then right Shift",
         {down(0, kLeft), up(0.05), down(0.1, kRight), up(0.15, true, kRight)}},
        {"third tap starts over, fourth fires",
         {down(0), up(0.05), down(0.1), up(0.15, true), down(0.2), up(0.25), down(0.3),
          up(0.35, true)}},
        {"a key during the hold spoils the tap and the one before",
         {down(0), up(0.05), down(0.1), otherKey(), up(0.15), down(0.2), up(0.25), down(0.3),
          up(0.35, true)}},
        {"a key between taps forgets the first",
         {down(0), up(0.05), otherKey(), down(0.1), up(0.15), down(0.2), up(0.25, true)}},
        {"both Shifts held",
         {down(0, kLeft), down(0.02, kRight), up(0.04, false, kRight), up(0.06), down(0.1),
          up(0.15)}},
        {"release of a key not held changes nothing",
         {down(0), up(0.05), up(0.07, false, kRight), down(0.1), up(0.15, true)}},
        {"reset between taps",
         {down(0), up(0.05), reset(), down(0.1), up(0.15), down(0.2), up(0.25, true)}},
        {"reset during the hold",
         {down(0), reset(), up(0.05), down(0.1), up(0.15), down(0.2), up(0.25, true)}},
        {"Command held at the press",
         {down(0, kLeft, true), up(0.05), down(0.1), up(0.15), down(0.2), up(0.25, true)}},
        {"Command held at the release",
         {down(0), up(0.05), down(0.1), up(0.15, false, kLeft, true), down(0.2), up(0.25),
          down(0.3), up(0.35, true)}},
        {"long hold is not a first tap",
         {down(0), up(0.5), down(0.6), up(0.65), down(0.7), up(0.75, true)}},
    };
    for (const Scenario& scenario : scenarios) {
        DoubleShift detector;
        for (size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            bool fired = false;
            switch (step.kind) {
                case Step::press:
                case Step::release:
                    fired = detector.shift(step.code, step.kind == Step::press, step.time,
                                           step.otherModifiers);
                    break;
                case Step::other:
                    detector.otherKey();
                    break;
                case Step::reset:
                    detector.reset();
                    break;
            }
            EXPECT_EQ(fired, step.fires) << scenario.name << ", step " << i;
        }
    }
}

TEST(DoubleShift, FieldsFollowTheCalls) {
    DoubleShift detector;
    detector.shift(kLeft, true, 1.0, false);
    EXPECT_EQ(detector.pressed, std::set<int64_t>{kLeft});
    EXPECT_EQ(detector.downAt, 1.0);
    detector.shift(kLeft, false, 1.1, false);
    EXPECT_TRUE(detector.pressed.empty());
    EXPECT_EQ(detector.downAt, std::nullopt);
    EXPECT_EQ(detector.lastTap, 1.1);

    // otherKey keeps what is held and when the press began.
    detector.shift(kRight, true, 2.0, false);
    detector.otherKey();
    EXPECT_EQ(detector.pressed, std::set<int64_t>{kRight});
    EXPECT_EQ(detector.downAt, 2.0);
    EXPECT_EQ(detector.lastTap, std::nullopt);
    EXPECT_TRUE(detector.chord);

    detector.reset();
    EXPECT_TRUE(detector.pressed.empty());
    EXPECT_EQ(detector.downAt, std::nullopt);
    EXPECT_EQ(detector.lastTap, std::nullopt);
    EXPECT_FALSE(detector.chord);
}

}  // namespace
}  // namespace koravel
