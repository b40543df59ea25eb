// NativeAcceptance: the scenario steps in run order. Each step prepares the
// fixture, sends its keys, records its rows and then starts the next step; a
// failed preparation ends the run.

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <array>
#include <utility>

#include "main/acceptance/native_acceptance.h"
#include "main/app/shell.h"
#include "main/engine/layout.h"
#include "main/engine/unicode.h"
#include "platform/keyboard_vocabulary.h"

namespace koravel {

namespace {

std::string utf8(std::u16string_view text) {
    return unicode::toUtf8(text);
}

int64_t units(std::u16string_view text) {
    return static_cast<int64_t>(text.size());
}

TextRange caretAtEnd(std::u16string_view text) {
    return {units(text), 0};
}

struct SentenceCase {
    std::u16string_view input;
    std::u16string_view expected;
};

constexpr std::array<SentenceCase, 4> kSentences = {{
    {u"ghbdtn rfr ltkf", u"привет как дела"},
    {u"привет как b", u"привет как и"},
    {u"please write ш", u"please write i"},
    {u"ghbdtn, rfr ltkf!", u"привет, как дела!"},
}};

struct RapidPhrase {
    std::u16string_view withoutTarget;
    std::u16string_view withTarget;
    const char* language;
    double spacing;
};

constexpr std::array<RapidPhrase, 4> kRapidPhrases = {{
    {u"ghbdtn vbh ", u"bkb vbh ", "en", 0.025},
    {u"ghbdtn rfr ", u"ghbdtn rfr ", "en", 0.01},
    {u"руддщ цщкдв ", u"руддщ цщкдв ", "ru", 0.025},
    {u"руддщ руддщ ", u"руддщ руддщ ", "ru", 0.01},
}};

// The key that types an English character of a rapid phrase.
std::optional<int64_t> rapidKeyCode(char16_t character) {
    switch (character) {
        case u'g':
            return 5;
        case u'h':
            return 4;
        case u'b':
            return 11;
        case u'd':
            return 2;
        case u't':
            return 17;
        case u'n':
            return 45;
        case u'k':
            return 40;
        case u' ':
            return 49;
        case u'v':
            return 9;
        case u'r':
            return 15;
        case u'f':
            return 3;
        case u'e':
            return 14;
        case u'l':
            return 37;
        case u'o':
            return 31;
        case u'w':
            return 13;
        default:
            return std::nullopt;
    }
}

// The text with its first character in upper case (as an editor capitalises a
// sentence).
std::u16string capitalisingFirst(std::u16string_view text) {
    if (text.empty()) return std::u16string(text);
    size_t end = 0;
    UChar32 first = 0;
    U16_NEXT(text.data(), end, text.size(), first);
    return unicode::uppercase(text.substr(0, end)) + std::u16string(text.substr(end));
}

bool startsUpperCase(std::u16string_view text) {
    if (text.empty()) return false;
    size_t end = 0;
    UChar32 first = 0;
    U16_NEXT(text.data(), end, text.size(), first);
    return u_isupper(first);
}

}  // namespace

// Rows 1 and 2: double Shift on a selection, and back.
void NativeAcceptance::firstScenario() {
    postShift(false);
    if (!prepare(u"ghbdtn", {0, 6})) return finish();
    doubleShift([this] {
        std::optional<Field> current = field();
        const bool passed =
            current && current->value == u"привет" && current->range == TextRange{0, 6};
        record("double_shift_selection", passed,
               "value=" + (current ? utf8(current->value) : std::string("<unavailable>")) +
                   ", range=" + (current ? describe(current->range) : std::string("nil")));
        doubleShift([this] {
            const bool passed = previousPassed() && fixtureValue() == u"ghbdtn";
            record("double_shift_selection_reverse", passed,
                   "Repeated double Shift returns selected text");
            unselected();
        });
    });
}

// Rows 3 and 4: the last word before the caret, and back.
void NativeAcceptance::unselected() {
    if (!prepare(u"test ghbdtn", {11, 0})) return finish();
    doubleShift([this] {
        std::optional<Field> current = field();
        const bool passed =
            current && current->value == u"test привет" && current->range == TextRange{11, 0};
        record("double_shift_last_word", passed,
               "value=" + (current ? utf8(current->value) : std::string("<unavailable>")) +
                   ", range=" + (current ? describe(current->range) : std::string("nil")));
        doubleShift([this] {
            const bool passed = previousPassed() && fixtureValue() == u"test ghbdtn";
            record("double_shift_last_word_reverse", passed,
                   "Repeated double Shift returns last word");
            automatic();
        });
    });
}

// Rows 5 and 6: automatic correction after a space, reversed by double Shift.
void NativeAcceptance::automatic() {
    if (!prepare(u"ghbdtn", {6, 0})) return finish();
    setAuto(true);
    postSpace();
    later(0.8, [this] {
        record("automatic_en_to_ru", fixtureValue() == u"привет ", valueDetail());
        doubleShift([this] {
            const bool passed = previousPassed() && fixtureValue() == u"ghbdtn ";
            record("automatic_undo_double_shift", passed,
                   "Automatic correction reversed; trailing space preserved");
            automaticReverse();
        });
    });
}

// Rows 7 to 9: Russian to English automatically, undone by Control+Option+Z.
void NativeAcceptance::automaticReverse() {
    if (!prepare(u"руддщ", {5, 0})) return finish();
    postSpace();
    later(0.8, [this] {
        const bool corrected = fixtureValue() == u"hello ";
        record("automatic_ru_to_en", corrected, valueDetail());
        if (!shell.shortcuts().setUndo(true)) {
            record("automatic_undo_registration", false, "Undo shortcut occupied");
            return finish();
        }
        pipeline.shortcutPreferences().setKeyboardUndo(true);
        postChord(key::kZ);
        if (finished()) return;
        // Undo writes the field back and confirms it, which can take a loaded
        // machine longer than the usual pause: the row waits up to 2 s.
        later(0.6, [this, corrected] {
            awaitFixtureValue(u"руддщ ", 29, [this, corrected](bool restored) {
                record("automatic_undo_hotkey", corrected && restored,
                       "Control+Option+Z restores automatic correction and space");
                validWord();
            });
        });
    });
}

// Row 10: a valid word stays as it is.
void NativeAcceptance::validWord() {
    if (!prepare(u"hello", {5, 0})) return finish();
    postSpace();
    later(0.8, [this] {
        record("valid_word_unchanged", fixtureValue() == u"hello ", valueDetail());
        manualShortcut();
    });
}

// Rows 11 to 13: Control+Option+Space on a selection, undone by Control+Option+Z.
void NativeAcceptance::manualShortcut() {
    setAuto(false);
    if (!shell.shortcuts().setCorrection(CorrectionShortcut::controlOptionSpace) ||
        !shell.shortcuts().setUndo(true)) {
        record("hotkey_registration", false, "Test shortcuts occupied");
        return finish();
    }
    pipeline.shortcutPreferences().setCorrection(CorrectionShortcut::controlOptionSpace);
    pipeline.shortcutPreferences().setKeyboardUndo(true);
    if (!prepare(u"ghbdtn", {0, 6})) return finish();
    postChord(key::kSpace);
    if (finished()) return;
    later(0.6, [this] {
        record("hotkey_selection", fixtureValue() == u"привет",
               "Control+Option+Space in test fixture");
        postChord(key::kZ);
        if (finished()) return;
        later(0.6, [this] {
            std::optional<Field> current = field();
            const bool passed = previousPassed() && current && current->value == u"ghbdtn" &&
                                current->range == TextRange{0, 6};
            record("hotkey_undo", passed, "Control+Option+Z in same unchanged fixture");
            longSelection();
        });
    });
}

// Rows 14 to 16: a selection longer than one typed event, with an emoji.
void NativeAcceptance::longSelection() {
    later(0.3, [this] {
        setAuto(false);
        if (!shell.shortcuts().setCorrection(CorrectionShortcut::doubleShift)) {
            record("long_selection", false, "Shortcut unavailable");
            return finish();
        }
        pipeline.shortcutPreferences().setCorrection(CorrectionShortcut::doubleShift);
        std::u16string text;
        for (int copy = 0; copy < 8; ++copy)
            text += u"ghbdtn ";
        text += u"\U0001F600 ";
        if (!prepare(text, {0, units(text)})) return finish();
        doubleShift([this, text] {
            awaitFixtureValue(Layout::convert(text), 40, [this, text](bool arrived) {
                record("long_selection_with_emoji", arrived,
                       "Multi-event text replacement with intact emoji; " + valueDetail());
                if (!arrived) return finish();
                postChord(key::kZ);
                if (finished()) return;
                awaitFixtureValue(text, 40, [this](bool restored) {
                    const std::string status =
                        shell.infoItem() ? shell.infoItem()->title() : std::string();
                    record("long_selection_undo", restored,
                           "Restore complete selection without truncation; status=" + status);
                    changedTextUndo();
                });
            });
        });
    });
}

// Row 17: undo is refused once the user has changed the text.
void NativeAcceptance::changedTextUndo() {
    if (!prepare(u"ghbdtn", {0, 6})) return finish();
    doubleShift([this] {
        const bool precondition = fixtureValue() == u"привет";
        if (!prepare(u"user edit", {9, 0})) return finish();
        postChord(key::kZ);
        if (finished()) return;
        later(0.6, [this, precondition] {
            record("undo_after_user_edit_is_refused",
                   precondition && fixtureValue() == u"user edit", "New user text is preserved");
            mixedWords();
        });
    });
}

// Rows 18 to 23: words of mixed layouts, manual and automatic, each undone.
void NativeAcceptance::mixedWords() {
    mixedCase(u"mesh wifi копbz", u"mesh wifi копия", false, [this] {
        mixedCase(u"helдщ", u"hello", false,
                  [this] { mixedCase(u"копbz", u"копия", true, [this] { sentenceCases(); }); });
    });
}

void NativeAcceptance::mixedCase(std::u16string input, std::u16string expected, bool automatic,
                                 std::function<void()> done) {
    setAuto(automatic);
    if (!prepare(input, caretAtEnd(input))) return finish();
    const std::string name = automatic ? "mixed_automatic" : "mixed_manual_" + utf8(input);
    const std::u16string restored = automatic ? input + u" " : input;
    auto check = [this, name, restored, done = std::move(done)](bool arrived) {
        record(name, arrived, valueDetail());
        doubleShift([this, name, restored, done] {
            record(name + "_undo", previousPassed() && fixtureValue() == restored,
                   "Exact mixed source restored");
            done();
        });
    };
    if (automatic) {
        postSpace();
        later(0.8, [this, expected, check = std::move(check)]() mutable {
            awaitFixtureValue(expected + u" ", 40, std::move(check));
        });
    } else {
        doubleShift([this, expected, check = std::move(check)]() mutable {
            awaitFixtureValue(expected, 40, std::move(check));
        });
    }
}

// Rows 24 to 31: whole sentences corrected automatically, each undone.
void NativeAcceptance::sentenceCases(size_t index) {
    if (index >= kSentences.size()) return sentencePreservation();
    const SentenceCase& sentence = kSentences[index];
    mixedCase(std::u16string(sentence.input), std::u16string(sentence.expected), true,
              [this, index] { sentenceCases(index + 1); });
}

// Rows 32 and 33: context keeps valid English and lone letters.
void NativeAcceptance::sentencePreservation() {
    setAuto(true);
    const std::u16string phrase = u"привет как hello";
    if (!prepare(phrase, caretAtEnd(phrase))) return finish();
    postSpace();
    later(0.5, [this] {
        record("context_preserves_english", fixtureValue() == u"привет как hello ",
               "Valid English stays in a Russian phrase");
        if (!prepare(u"b", {1, 0})) return finish();
        postSpace();
        later(0.5, [this] {
            record("context_requires_evidence", fixtureValue() == u"b ",
                   "A single letter without context is preserved");
            fastContinuation();
        });
    });
}

// Rows 34 to 36: a completed word is corrected while the next one is typed;
// its undo holds over the next scan.
void NativeAcceptance::fastContinuation() {
    if (!prepare(u"ghbdtn", {6, 0})) return finish();
    postSpace();
    if (field()) postKey(true, key::kV, 0, u"v");
    if (field()) postKey(false, key::kV, 0, u"v");
    later(0.7, [this] {
        record("context_fast_continuation", fixtureValue() == u"привет v",
               "Completed word corrected; unfinished next word preserved");
        doubleShift([this] {
            record("context_idle_exact_undo", previousPassed() && fixtureValue() == u"ghbdtn v",
                   "Undo restores the earlier completed word");
            postSpace();
            later(0.5, [this] {
                record("context_respects_undo", fixtureValue() == u"ghbdtn v ",
                       "The next sentence scan does not reapply an explicitly undone edit");
                singleEditCases();
            });
        });
    });
}

// Rows 37 to 41: a two-letter word, its layout, its undo and a space after it.
// "da" is made a known English word first, as a user would: only then would
// the automatic pass turn "вф" into "da", and rows 41 and 43 show that an
// undone or manual correction holds against it.
void NativeAcceptance::singleEditCases() {
    pipeline.preferences().addKnownWord(u"da");
    setAuto(false);
    if (!prepare(u"вф", {2, 0})) return finish();
    doubleShift([this] {
        record("single_da_no_duplicate", fixtureValue() == u"da",
               "Exactly one da after manual replacement");
        record("single_da_english_layout", isLanguage("en"),
               "Active input source is English after correction");
        doubleShift([this] {
            record("single_da_exact_undo", fixtureValue() == u"вф",
                   "Exact undo restores two characters");
            record("single_da_russian_layout", isLanguage("ru"), "Undo selects Russian input");
            setAuto(true);
            postSpace();
            later(0.5, [this] {
                record("single_da_undo_survives_space", fixtureValue() == u"вф ",
                       "Space preserves intentional restored spelling");
                manualOverrideCase();
            });
        });
    });
}

// Rows 42 and 43: a manual conversion of a dictionary word holds.
void NativeAcceptance::manualOverrideCase() {
    if (!prepare(u"da", {2, 0})) return finish();
    doubleShift([this] {
        record("manual_override", fixtureValue() == u"вф",
               "Explicit manual conversion wins over dictionary");
        postSpace();
        later(0.5, [this] {
            record("manual_override_survives_space", fixtureValue() == u"вф ",
                   "Automation does not reverse manual correction");
            characterCase();
        });
    });
}

// Rows 44 to 47: Control+Option+period on the last character; an identifier.
void NativeAcceptance::characterCase() {
    setAuto(false);
    if (!prepare(u"тестю", {5, 0})) return finish();
    postChord(key::kPeriod);
    if (finished()) return;
    later(0.6, [this] {
        record("single_character_only", fixtureValue() == u"тест.",
               "Ctrl+Option+period replaces only the final character");
        record("single_character_layout", isLanguage("en"),
               "Punctuation correction selects target layout");
        doubleShift([this] {
            record("single_character_undo", fixtureValue() == u"тестю",
                   "Undo restores only that character");
            if (!prepare(u"DA-10", {5, 0})) return finish();
            doubleShift([this] {
                record("manual_identifier_preserved", fixtureValue() == u"DA-10",
                       "Unselected model code is not partially converted");
                learnedProductCase();
            });
        });
    });
}

// Rows 48 and 49: a manual correction teaches a product name that the
// automatic mode then keeps in a Russian phrase.
void NativeAcceptance::learnedProductCase() {
    setAuto(false);
    if (!prepare(u"мщкщт", {5, 0})) return finish();
    doubleShift([this] {
        record("learn_product_name",
               fixtureValue() == u"voron" && pipeline.preferences().knows(u"voron", "en"),
               "Explicit correction teaches a local product name");
        const std::u16string query = u"отзывы j мщкщт 400";
        if (!prepare(query, caretAtEnd(query))) return finish();
        setAuto(true);
        postSpace();
        later(0.8, [this] {
            record("mixed_product_query", fixtureValue() == u"отзывы о voron 400 ",
                   "Russian context, English product name, spaces and model number preserved");
            rapidPhraseCase(0);
        });
    });
}

// Rows 50 and after: four phrases typed fast, each corrected automatically,
// undone, and kept after a space.
void NativeAcceptance::rapidPhraseCase(int index) {
    if (index < 0 || static_cast<size_t>(index) >= kRapidPhrases.size()) return finish();
    const RapidPhrase& rapid = kRapidPhrases[static_cast<size_t>(index)];
    const std::u16string phrase(target ? rapid.withTarget : rapid.withoutTarget);
    if (!prepare(u"", {0, 0})) return finish();
    pipeline.input().switchInput(phrase, std::string(rapid.language));
    const int64_t spaces = pipeline.monitor().keyboardSpaceCount();
    const int64_t restarts = pipeline.monitor().tapRestartCount();

    // Each key: its code from the English character at that position, and the
    // phrase's own character as its text.
    const std::u16string english =
        std::string_view(rapid.language) == "en" ? phrase : Layout::convert(phrase);
    std::vector<std::pair<int64_t, char16_t>> keys;
    for (size_t position = 0; position < phrase.size(); ++position) {
        const char16_t character = position < english.size() ? english[position] : u'\0';
        keys.emplace_back(rapidKeyCode(character).value_or(0), phrase[position]);
    }
    auto run = std::make_shared<const Rapid>(
        Rapid{index, phrase, rapid.language, rapid.spacing, spaces, restarts, std::move(keys)});
    later(0.2, [this, run] { rapidWait(run, 30); });
}

void NativeAcceptance::rapidWait(std::shared_ptr<const Rapid> run, int checks) {
    // The fixture may take a moment to report focus again after the source change.
    if (field() || checks <= 1) return rapidType(std::move(run), 0, 20);
    later(0.05, [this, run = std::move(run), checks] { rapidWait(run, checks - 1); });
}

void NativeAcceptance::rapidType(std::shared_ptr<const Rapid> run, size_t next, int retries) {
    if (next >= run->keys.size()) {
        later(0.05, [this, run = std::move(run)] {
            // The early value shows whether the editor capitalised the sentence.
            std::optional<std::u16string> early = fixtureValue();
            std::u16string typed = run->phrase;
            if (!target && early && startsUpperCase(*early)) typed = capitalisingFirst(run->phrase);
            std::string earlyText = early ? utf8(*early) : std::string("<unavailable>");
            later(0.7, [this, run, typed, earlyText] { rapidCheck(run, typed, earlyText); });
        });
        return;
    }
    if (!field()) {
        if (retries <= 0) {
            record("focus", false, "Aborted rapid input outside fixture");
            return finish();
        }
        later(0.05,
              [this, run = std::move(run), next, retries] { rapidType(run, next, retries - 1); });
        return;
    }
    const auto [code, character] = run->keys[next];
    postKey(true, code, 0, std::u16string(1, character));
    postKey(false, code, 0, std::u16string(1, character));
    const double spacing = run->spacing;
    later(spacing, [this, run = std::move(run), next] { rapidType(run, next + 1, 20); });
}

void NativeAcceptance::rapidCheck(std::shared_ptr<const Rapid> run, std::u16string typed,
                                  std::string early) {
    const std::string name =
        "rapid_" + std::to_string(run->index) + "_" + std::string(run->language);
    const std::string other = run->language == "en" ? "ru" : "en";
    std::optional<std::u16string> value = fixtureValue();
    const bool exact = unicode::lowercase(typed) == run->phrase && value == Layout::convert(typed);
    record(name + "_no_duplicates", exact,
           "requested key spacing=" + decimal(run->spacing) + "; expected input=" + utf8(typed) +
               "; early AX=" + early +
               "; after=" + (value ? utf8(*value) : std::string("<unavailable>")) +
               "; auto=" + pipeline.scheduling().diagnostic() +
               "; spaces=" + std::to_string(pipeline.monitor().keyboardSpaceCount() - run->spaces) +
               "; tapRestarts=" +
               std::to_string(pipeline.monitor().tapRestartCount() - run->restarts));
    record(name + "_layout", previousPassed() && isLanguage(other),
           "Actual input source follows automatic correction");
    doubleShift([this, run, typed, name, exact] {
        std::optional<std::u16string> undone = fixtureValue();
        const bool restored = undone == typed;
        record(name + "_exact_undo", exact && restored,
               "Restore exact input; actual=" +
                   (undone ? utf8(*undone) : std::string("<unavailable>")));
        record(name + "_undo_layout", restored && isLanguage(run->language),
               "Undo input source=" + languageText());
        postSpace();
        later(0.6, [this, run, typed, name, restored] {
            record(name + "_undo_survives_space", restored && fixtureValue() == typed + u" ",
                   "Explicit undo is not corrected again after a space");
            record(name + "_preserved_layout", isLanguage(run->language),
                   "Protected text keeps original input source");
            rapidPhraseCase(run->index + 1);
        });
    });
}

}  // namespace koravel
