// Manual and single-character corrections on the simulated desktop, typed and
// triggered as a person does it.

#include <gtest/gtest.h>

#include "tests/support/pipeline.h"

namespace koravel::testing {
namespace {

std::function<void(Pipeline&)> characterCorrection() {
    return [](Pipeline& p) {
        p.app->pipeline().correctCharacter();
        p.user.wait(0.05);
    };
}

std::function<void(Pipeline&)> russianLayout() {
    return [](Pipeline& p) { p.desktop.inputSources.setCurrent("com.apple.keylayout.Russian"); };
}

TEST(ManualCorrection, ConvertsAndReverses) {
    const std::vector<Scenario> scenarios = {
        {"selection converted in place and reversed",
         nullptr,
         {
             {"select the typed word and tap Shift twice",
              then({typing(u"ghbdtn"), showing(u"ghbdtn", TextRange{0, 6}), tapShiftTwice()}),
              {.text = u"привет",
               .selection = TextRange{0, 6},
               .language = "ru",
               .status = kManualSuccess,
               .sounds = 0}},
             {"tap Shift twice again",
              tapShiftTwice(),
              {.text = u"ghbdtn",
               .selection = TextRange{0, 6},
               .language = "en",
               .status = kUndone,
               .sounds = 0}},
         }},
        {"last word before the caret",
         nullptr,
         {
             {"type and tap Shift twice",
              then({typing(u"test ghbdtn"), tapShiftTwice()}),
              {.text = u"test привет", .selection = TextRange{11, 0}, .language = "ru"}},
             {"tap Shift twice again",
              tapShiftTwice(),
              {.text = u"test ghbdtn", .selection = TextRange{11, 0}, .language = "en"}},
         }},
        {"mixed word restored exactly",
         nullptr,
         {
             {"correct",
              then({typing(u"mesh wifi копbz"), tapShiftTwice()}),
              {.text = u"mesh wifi копия", .selection = TextRange{15, 0}}},
             {"reverse", tapShiftTwice(), {.text = u"mesh wifi копbz"}},
         }},
        {"mixed word the other way",
         nullptr,
         {
             {"correct", then({typing(u"helдщ"), tapShiftTwice()}), {.text = u"hello"}},
             {"reverse", tapShiftTwice(), {.text = u"helдщ"}},
         }},
        {"вф becomes da with the layout switched and back",
         russianLayout(),
         {
             {"type вф and correct",
              then({typing(u"вф"), tapShiftTwice()}),
              {.text = u"da", .language = "en", .status = kManualSuccess}},
             {"reverse", tapShiftTwice(), {.text = u"вф", .language = "ru", .status = kUndone}},
         }},
        {"typing after a correction converts the new word instead of reversing",
         nullptr,
         {
             {"correct", then({typing(u"ghbdtn"), tapShiftTwice()}), {.text = u"привет"}},
             {"type another word and correct",
              then({typing(u" ntcn"), tapShiftTwice()}),
              {.text = u"привет тест", .status = kManualSuccess}},
         }},
        {"caret moved away and back: the next press still reverses",
         nullptr,
         {
             {"correct", then({typing(u"test ghbdtn"), tapShiftTwice()}), {.text = u"test привет"}},
             {"Left, Right, tap Shift twice",
              then({keyPress(key::kLeftArrow), keyPress(key::kRightArrow), tapShiftTwice()}),
              {.text = u"test ghbdtn", .status = kUndone}},
         }},
        {"caret moved elsewhere: the next press converts the word before it",
         nullptr,
         {
             {"correct", then({typing(u"test ghbdtn"), tapShiftTwice()}), {.text = u"test привет"}},
             {"Left, tap Shift twice",
              then({keyPress(key::kLeftArrow), tapShiftTwice()}),
              {.text = u"test ghbdtт", .selection = TextRange{10, 0}, .status = kManualSuccess}},
         }},
        {"a character correction right after a manual one does not reverse it",
         nullptr,
         {
             {"correct", then({typing(u"ghbdtn"), tapShiftTwice()}), {.text = u"привет"}},
             {"correct the last character",
              characterCorrection(),
              {.text = u"привеn", .language = "en", .status = kManualSuccess}},
         }},
        {"the editor keeps its own caret after the correction: an immediate press still "
         "reverses",
         [](Pipeline& p) {
             // The one selection write right after the text write is ignored.
             p.field().onWrite = [&p](std::string_view attribute) {
                 if (attribute != ax::kSelectedText) return;
                 p.field().faults.refusedWrites.insert(std::string(ax::kSelectedTextRange));
                 p.desktop.after(0.001, [&p] { p.field().faults.refusedWrites.clear(); });
             };
         },
         {
             {"select and correct",
              then({showing(u"ghbdtn", TextRange{0, 6}), tapShiftTwice()}),
              {.text = u"привет", .selection = TextRange{6, 0}}},
             {"tap Shift twice", tapShiftTwice(), {.text = u"ghbdtn", .status = kUndone}},
         }},
        {"digits convert to themselves",
         nullptr,
         {
             {"select typed 123 and correct",
              then({typing(u"123"), showing(u"123", TextRange{0, 3}), tapShiftTwice()}),
              {.text = u"123",
               .status = "Этот символ совпадает в RU/EN — заменять нечего",
               .sounds = 0}},
         }},
        {"no word before the caret",
         nullptr,
         {
             {"correct in an empty field",
              tapShiftTwice(),
              {.text = u"", .status = "Нет слова перед курсором", .sounds = 1}},
         }},
    };
    for (const Scenario& scenario : scenarios)
        runScenario(scenario);
}

TEST(ManualCorrection, SingleCharacter) {
    const std::vector<Scenario> scenarios = {
        {"the character left of the caret, then reversed by a manual press",
         russianLayout(),
         {
             {"type тестю and correct the last character",
              then({typing(u"тестю"), characterCorrection()}),
              {.text = u"тест.",
               .selection = TextRange{5, 0},
               .language = "en",
               .status = kManualSuccess}},
             {"tap Shift twice",
              tapShiftTwice(),
              {.text = u"тестю", .language = "ru", .status = kUndone}},
         }},
        {"caret at the start: nothing at all",
         nullptr,
         {
             {"correct the character before offset 0",
              then({showing(u"ghbdtn", TextRange{0, 0}), characterCorrection()}),
              {.text = u"ghbdtn", .status = "", .sounds = 0}},
         }},
    };
    for (const Scenario& scenario : scenarios)
        runScenario(scenario);
}

// Where the program must not touch the text, the user hears why.
TEST(ManualCorrection, RefusesProtectedFields) {
    auto refused = [](std::string status) {
        return Expect{.text = u"ghbdtn", .status = std::move(status), .sounds = 1};
    };
    const std::vector<Scenario> scenarios = {
        {"application set to no correction",
         [](Pipeline& p) {
             p.desktop.defaults.setBytes("correctionPreferences.v1", [] {
                 std::string json =
                     R"({"appModes":{"com.apple.TextEdit":"disabled"},"ignoredWords":[]})";
                 return DefaultsBytes(json.begin(), json.end());
             }());
         },
         {{"correct", then({typing(u"ghbdtn"), tapShiftTwice()}),
           refused("Для этого приложения исправление отключено")}}},
        {"password field",
         [](Pipeline& p) { p.field().subrole = u"AXSecureTextField"; },
         {{"correct", then({typing(u"ghbdtn"), tapShiftTwice()}), refused(kFieldUnavailable)}}},
        {"protected password manager",
         nullptr,
         {{"correct in 1Password",
           then({[](Pipeline& p) { p.launchOther("com.1password.1password", u"ghbdtn"); },
                 tapShiftTwice()}),
           refused(kFieldUnavailable)}},
         "com.apple.TextEdit"},
        {"the program's own window",
         [](Pipeline& p) {
             p.desktop.self().addField(u"ghbdtn");
             p.desktop.workspace.makeFrontmost(p.desktop.process.ownPid);
         },
         {{"correct", tapShiftTwice(), refused(kFieldUnavailable)}}},
        {"no accessibility permission",
         [](Pipeline& p) { p.desktop.accessibility.trusted = false; },
         {{"correct", then({typing(u"ghbdtn"), tapShiftTwice()}), refused(kFieldUnavailable)}}},
        {"paused: the gesture itself is not seen; the menu command is refused",
         nullptr,
         {{"pause and tap Shift twice",
           then({typing(u"ghbdtn"),
                 [](Pipeline& p) { p.app->pipeline().switches().setPaused(true); },
                 tapShiftTwice()}),
           {.text = u"ghbdtn", .status = "", .sounds = 0}},
          {"correct from the menu", [](Pipeline& p) { p.app->pipeline().correct(false); },
           refused(kFieldUnavailable)}}},
        {"secure input: the gesture is not seen; the menu command is refused",
         nullptr,
         {{"secure input on, tap Shift twice",
           then({typing(u"ghbdtn"), [](Pipeline& p) { p.desktop.keyboard.secureInput = true; },
                 tapShiftTwice()}),
           {.text = u"ghbdtn", .status = "", .sounds = 0}},
          {"correct from the menu", [](Pipeline& p) { p.app->pipeline().correct(false); },
           refused(kFieldUnavailable)}}},
        {"conflicting utility running",
         nullptr,
         {{"correct",
           then({typing(u"ghbdtn"),
                 [](Pipeline& p) { p.app->pipeline().switches().setKeyboardConflict(true); },
                 tapShiftTwice()}),
           refused("Сначала завершите оригинальный Lang Switcher")}}},
        {"read-only field",
         [](Pipeline& p) { p.field().selectedTextSettable = false; },
         {{"correct",
           then({typing(u"ghbdtn"), tapShiftTwice()}),
           {.text = u"ghbdtn",
            .selection = TextRange{6, 0},
            .status = kReplaceFailed,
            .sounds = 1}}}},
    };
    for (const Scenario& scenario : scenarios)
        runScenario(scenario);
}

TEST(ManualCorrection, ShortcutOtherThanDoubleShiftIgnoresTheGesture) {
    Pipeline p;
    p.desktop.defaults.setString("correctionShortcut.v1", "controlOptionSpace");
    p.start();
    runSteps(p, "Control+Option+Space configured",
             {{"tap Shift twice",
               then({typing(u"ghbdtn"), tapShiftTwice()}),
               {.text = u"ghbdtn", .status = ""}}});
}

TEST(ManualCorrection, LearnsWordsNeitherDictionaryKnows) {
    Pipeline p;
    p.start();
    runSteps(
        p, "learning",
        {{"five unknown letters", then({typing(u"ntcnj"), tapShiftTwice()}), {.text = u"тесто"}},
         {"two unknown letters", then({typing(u" ds"), tapShiftTwice()}), {.text = u"тесто вы"}}});
    EXPECT_TRUE(p.app->pipeline().preferences().knows(u"тесто", "ru"));
    EXPECT_FALSE(p.app->pipeline().preferences().knows(u"вы", "ru"));
    // A word the dictionary knows on one side is not learned.
    runSteps(
        p, "known side",
        {{"correct", then({typing(u" ghbdtn"), tapShiftTwice()}), {.text = u"тесто вы привет"}}});
    EXPECT_FALSE(p.app->pipeline().preferences().knows(u"привет", "ru"));
}

TEST(ManualCorrection, LayoutThatCannotBeSelectedIsReported) {
    Pipeline p;
    p.desktop.inputSources.find("com.apple.keylayout.Russian")->refusesSelection = true;
    p.start();
    runSteps(p, "Russian layout refuses",
             {{"correct",
               then({typing(u"ghbdtn"), tapShiftTwice()}),
               {.text = u"привет",
                .language = "en",
                .status = "Текст исправлен, но система не переключила раскладку",
                .sounds = 1}}});
}

TEST(ManualCorrection, KeysTypedWhileItWritesLandAfterItInOrder) {
    // Space and D typed at each step of the write: the keyboard is held until
    // the correction is done, so they come after the corrected word, in the
    // layout it switched to. (Let through, they would land inside the word.)
    for (std::string_view step : {ax::kSelectedTextRange, ax::kSelectedText}) {
        SCOPED_TRACE(std::string(step));
        Pipeline p;
        p.start();
        p.user.type(u"ghbdtn");
        bool typed = false;
        p.field().onWrite = [&](std::string_view attribute) {
            if (typed || attribute != step) return;
            typed = true;
            for (int64_t code : {key::kSpace, int64_t{2}}) {  // 2: the D key
                p.desktop.keyboard.userEvent(keyEvent(true, code));
                p.desktop.keyboard.userEvent(keyEvent(false, code));
            }
        };
        p.user.doubleShift();
        EXPECT_TRUE(typed);
        EXPECT_EQ(utf8(p.user.text()), "привет в");
        EXPECT_EQ(p.reports().back(), kManualSuccess);
        EXPECT_FALSE(p.desktop.keyboard.held());
    }
}

}  // namespace
}  // namespace koravel::testing
