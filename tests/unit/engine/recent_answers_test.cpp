// The memory of recent answers: what is asked again stays, what is not is
// dropped once two generations have filled.

#include "main/base/recent_answers.h"

#include <gtest/gtest.h>

#include <string>

namespace koravel {
namespace {

TEST(RecentAnswers, KeepsWhatIsAskedAgainAndDropsTheRest) {
    RecentAnswers<int> answers(2);
    answers.remember(u"kept", 1);
    answers.remember(u"dropped", 2);
    for (int i = 0; i < 10; ++i) {
        // Asking moves an answer into the newer generation.
        ASSERT_NE(answers.find(u"kept"), nullptr) << i;
        EXPECT_EQ(*answers.find(u"kept"), 1);
        answers.remember(u"word" + std::u16string(1, static_cast<char16_t>(u'a' + i)), i);
    }
    EXPECT_EQ(answers.find(u"dropped"), nullptr);
    EXPECT_EQ(answers.find(u"wordc"), nullptr);
    ASSERT_NE(answers.find(u"wordj"), nullptr);
    EXPECT_EQ(*answers.find(u"wordj"), 9);

    answers.remember(u"kept", 3);  // a new answer replaces the old one
    EXPECT_EQ(*answers.find(u"kept"), 3);
}

}  // namespace
}  // namespace koravel
