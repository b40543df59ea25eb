// Field snapshots and input-source switching against the simulated services.

#include <gtest/gtest.h>

#include "tests/support/pipeline.h"

namespace koravel::testing {
namespace {

TEST(FieldAccess, SnapshotIsAbsentWhereThePlatformAnswersBadly) {
    struct Case {
        const char* name;
        std::function<void(Pipeline&)> arrange;
    };
    const Case cases[] = {
        {"selection past the end of the text",
         [](Pipeline& p) {
             p.field().faults.readOverrides[std::string(ax::kSelectedTextRange)] =
                 AccessibilityValue(TextRange{2, 5});
         }},
        {"negative selection location",
         [](Pipeline& p) {
             p.field().faults.readOverrides[std::string(ax::kSelectedTextRange)] =
                 AccessibilityValue(TextRange{-1, 0});
         }},
        {"negative selection length",
         [](Pipeline& p) {
             p.field().faults.readOverrides[std::string(ax::kSelectedTextRange)] =
                 AccessibilityValue(TextRange{1, -1});
         }},
        {"selection of another kind",
         [](Pipeline& p) {
             p.field().faults.readOverrides[std::string(ax::kSelectedTextRange)] =
                 AccessibilityValue(u"0,1");
         }},
        {"value that is not text",
         [](Pipeline& p) {
             p.field().faults.readOverrides[std::string(ax::kValue)] = AccessibilityValue(1.0);
         }},
        {"secure input", [](Pipeline& p) { p.desktop.keyboard.secureInput = true; }},
        {"password field", [](Pipeline& p) { p.field().subrole = u"AXSecureTextField"; }},
        {"own window frontmost",
         [](Pipeline& p) {
             p.desktop.self().addField(u"abc");
             p.desktop.workspace.makeFrontmost(p.desktop.process.ownPid);
         }},
        {"protected application",
         [](Pipeline& p) { p.launchOther("com.apple.Passwords", u"abc"); }},
        {"no frontmost application", [](Pipeline& p) { p.desktop.workspace.makeFrontmost(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline p;
        p.start();
        p.show(u"abc");
        ASSERT_TRUE(p.app->frontEnd().field());
        c.arrange(p);
        EXPECT_FALSE(p.app->frontEnd().field());
    }
}

TEST(FieldAccess, UnreadableSubroleDoesNotDisqualify) {
    Pipeline p;
    p.start();
    p.show(u"abc", TextRange{1, 1});
    p.field().faults.readOverrides[std::string(ax::kSubrole)] = std::nullopt;
    std::optional<Field> field = p.app->frontEnd().field();
    ASSERT_TRUE(field);
    EXPECT_EQ(utf8(field->value), "abc");
    EXPECT_EQ(field->range, (TextRange{1, 1}));
    EXPECT_EQ(field->pid, p.editor->pid());
}

TEST(FieldAccess, SameFieldOnlyForTheSameElement) {
    Pipeline p;
    p.start();
    p.show(u"abc");
    std::optional<Field> first = p.app->frontEnd().field();
    ASSERT_TRUE(first);
    EXPECT_TRUE(p.app->frontEnd().sameField(first->element, first->pid));
    EXPECT_FALSE(p.app->frontEnd().sameField(first->element, first->pid + 1));
    p.editor->focus(p.editor->addField(u"abc"));
    EXPECT_FALSE(p.app->frontEnd().sameField(first->element, first->pid));
}

TEST(InputSwitching, ChoosesAnEnabledKeyboardSourceThatTakesEffect) {
    auto source = [](std::string id, std::string language,
                     InputSourceCategory category = InputSourceCategory::keyboard) {
        sim::SimInputSource s;
        s.source.id = std::move(id);
        s.source.languages = {std::move(language)};
        s.source.category = category;
        return s;
    };
    struct Case {
        const char* name;
        std::vector<sim::SimInputSource> sources;
        std::optional<std::string> language;
        std::u16string text;
        bool result;
        std::string current;
        std::vector<std::string> requests;
    };
    sim::SimInputSource refusing = source("ru.first", "ru");
    refusing.refusesSelection = true;
    sim::SimInputSource silent = source("ru.silent", "ru");
    silent.switchesTo = "";
    sim::SimInputSource disabled = source("ru.disabled", "ru");
    disabled.source.enabled = false;
    const Case cases[] = {
        {"already active: nothing selected",
         {source("en", "en"), source("ru", "ru")},
         "en",
         u"",
         true,
         "en",
         {}},
        {"no language and no letters",
         {source("en", "en"), source("ru", "ru")},
         std::nullopt,
         u"123",
         true,
         "en",
         {}},
        {"language from the text",
         {source("en", "en"), source("ru", "ru")},
         std::nullopt,
         u"привет",
         true,
         "ru",
         {"ru"}},
        {"first Russian source refuses",
         {source("en", "en"), refusing, source("ru.second", "ru")},
         "ru",
         u"",
         true,
         "ru.second",
         {"ru.first", "ru.second"}},
        {"a silent refusal is caught by the re-read",
         {source("en", "en"), silent, source("ru.second", "ru")},
         "ru",
         u"",
         true,
         "ru.second",
         {"ru.silent", "ru.second"}},
        {"an input method is never chosen",
         {source("en", "en"), source("ru.im", "ru", InputSourceCategory::inputMode)},
         "ru",
         u"",
         false,
         "en",
         {}},
        {"a disabled source is never chosen",
         {source("en", "en"), disabled},
         "ru",
         u"",
         false,
         "en",
         {}},
        {"only English enabled", {source("en", "en")}, "ru", u"", false, "en", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline p;
        p.desktop.inputSources.reset(c.sources);
        p.start();
        EXPECT_EQ(p.app->pipeline().input().switchInput(c.text, c.language), c.result);
        EXPECT_EQ(p.desktop.inputSources.current()->id, c.current);
        EXPECT_EQ(p.desktop.inputSources.selectRequests, c.requests);
    }
}

}  // namespace
}  // namespace koravel::testing
