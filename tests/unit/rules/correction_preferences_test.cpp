#include "main/rules/correction_preferences.h"

#include <gtest/gtest.h>

#include "main/engine/unicode.h"
#include "platform/memory_defaults_store.h"

namespace koravel {
namespace {

constexpr std::string_view kKey = "correctionPreferences.v1";

void storeJson(MemoryDefaultsStore& store, std::string_view text) {
    store.setBytes(kKey, DefaultsBytes(text.begin(), text.end()));
}

// The stored value as text; "(none)" when there is no byte string.
std::string storedJson(const MemoryDefaultsStore& store) {
    std::optional<DefaultsBytes> bytes = store.bytesValue(kKey);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(none)";
}

std::string utf8(std::u16string_view text) {
    return unicode::toUtf8(text);
}

std::vector<std::string> utf8(const std::vector<std::u16string>& words) {
    std::vector<std::string> result;
    for (const std::u16string& word : words)
        result.push_back(utf8(word));
    return result;
}

TEST(CorrectionPreferencesMode, ProtectedThenExplicitThenDefaultExclusions) {
    MemoryDefaultsStore store;
    // Only a stored value can give a password manager a mode; it still has none.
    storeJson(store,
              R"({"appModes":{"com.apple.Passwords":"automatic","com.apple.Notes":"disabled",)"
              R"("com.googlecode.iterm2":"automatic"},"ignoredWords":[]})");
    CorrectionPreferences preferences(store);
    const BundleIdentifiers& excluded = defaultExclusions();

    const std::pair<const char*, AppCorrectionMode> cases[] = {
        {"com.apple.Passwords", AppCorrectionMode::disabled},
        {"com.1password.1password", AppCorrectionMode::disabled},
        {"com.agilebits.onepassword7", AppCorrectionMode::disabled},
        {"com.apple.Terminal", AppCorrectionMode::manual},
        {"com.googlecode.iterm2", AppCorrectionMode::automatic},  // explicit entry wins
        {"com.microsoft.VSCode", AppCorrectionMode::manual},
        {"dev.zed.Zed", AppCorrectionMode::manual},
        {"com.jetbrains.intellij", AppCorrectionMode::manual},
        {"com.jetbrains.pycharm", AppCorrectionMode::manual},
        {"com.apple.dt.Xcode", AppCorrectionMode::manual},
        {"com.apple.Notes", AppCorrectionMode::disabled},
        {"com.apple.TextEdit", AppCorrectionMode::automatic},
        {"com.apple.terminal", AppCorrectionMode::automatic},  // identifiers are exact
        // The same kinds of application as the Linux desktop names them.
        {"org.keepassxc.KeePassXC", AppCorrectionMode::disabled},
        {"org.gnome.seahorse.Application", AppCorrectionMode::disabled},
        {"org.gnome.Terminal", AppCorrectionMode::manual},
        {"org.kde.konsole", AppCorrectionMode::manual},
        {"code", AppCorrectionMode::manual},
        {"org.xfce.mousepad", AppCorrectionMode::automatic},
        {"org.gnome.gedit", AppCorrectionMode::automatic},
        {"", AppCorrectionMode::automatic},
    };
    for (const auto& [identifier, expected] : cases) {
        EXPECT_EQ(preferences.mode(identifier, excluded), expected) << identifier;
    }
    // Every password manager is also a default exclusion.
    for (const std::string& manager : CorrectionPreferences::protectedApps())
        EXPECT_TRUE(excluded.contains(manager)) << manager;
    // Without exclusions only the password managers keep a fixed mode.
    EXPECT_EQ(preferences.mode("com.apple.Terminal", {}), AppCorrectionMode::automatic);
    EXPECT_EQ(preferences.mode("com.apple.Passwords", {}), AppCorrectionMode::disabled);

    ASSERT_TRUE(preferences.setMode(AppCorrectionMode::automatic, "com.apple.Terminal"));
    EXPECT_EQ(preferences.mode("com.apple.Terminal", excluded), AppCorrectionMode::automatic);
    ASSERT_TRUE(preferences.setMode(std::nullopt, "com.apple.Terminal"));
    EXPECT_EQ(preferences.mode("com.apple.Terminal", excluded), AppCorrectionMode::manual);
}

TEST(CorrectionPreferencesMode, SetModeValidatesTheIdentifierAndWritesOnceWhenAccepted) {
    struct Case {
        const char* name;
        std::optional<AppCorrectionMode> mode;
        std::string identifier;
        bool accepted;
    };
    const auto manual = AppCorrectionMode::manual;
    std::string decomposed;  // 200 characters of e + combining acute, 400 code points
    for (int i = 0; i < 200; ++i)
        decomposed += "e\u0301";
    const Case cases[] = {
        {"protected app given a mode", manual, "com.1password.1password", false},
        {"protected app given automatic", AppCorrectionMode::automatic, "com.apple.Passwords",
         false},
        {"protected app entry removed", std::nullopt, "com.1password.1password", true},
        {"plain identifier", manual, "dev.zed.Zed", true},
        {"Cyrillic, digit, underscore", manual, "приложение.один_2", true},
        {"combining marks count as letters", manual, decomposed, true},
        {"other digits", AppCorrectionMode::disabled, "app.٣", true},
        {"255 characters", manual, std::string(255, 'a'), true},
        {"256 characters", manual, std::string(256, 'a'), false},
        {"empty", manual, "", false},
        {"empty, removing", std::nullopt, "", false},
        {"slash", manual, "app/one", false},
        {"space", manual, "my app", false},
        {"no-break space", manual, "my\u00a0app", false},
        {"colon", manual, "app:one", false},
        {"emoji", manual, "app\U0001F600", false},
        {"invalid UTF-8", manual, "app\xff", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaultsStore store;
        CorrectionPreferences preferences(store);
        EXPECT_EQ(preferences.setMode(c.mode, c.identifier), c.accepted);
        EXPECT_EQ(store.writes(), c.accepted ? 1u : 0u);
        AppModes expected;
        if (c.accepted && c.mode) expected[c.identifier] = *c.mode;
        EXPECT_EQ(preferences.appModes(), expected);
    }
}

TEST(CorrectionPreferencesIgnoredWords, NormalisesAndRejects) {
    struct Case {
        const char* name;
        std::u16string word;
        std::optional<std::string> stored;  // absent: rejected
    };
    const Case cases[] = {
        {"trimmed and lower-cased", u"  Привет ", "привет"},
        {"line breaks trimmed", u"\t\r\nWord\u2028\u3000", "word"},
        {"composed", u"Cafe\u0301", "caf\u00e9"},
        {"upper-case accented", u"\u00c9COLE", "\u00e9cole"},
        {"100 characters", std::u16string(100, u'x'), std::string(100, 'x')},
        // x with a combining acute has no composed form: 200 code units.
        {"100 characters of base and mark",
         [] {
             std::u16string word;
             for (int i = 0; i < 100; ++i)
                 word += u"x\u0301";
             return word;
         }(),
         [] {
             std::string word;
             for (int i = 0; i < 100; ++i)
                 word += "x\u0301";
             return word;
         }()},
        {"101 characters", std::u16string(101, u'x'), std::nullopt},
        {"two words", u"two words", std::nullopt},
        {"empty", u"", std::nullopt},
        {"only whitespace", u" \n\t ", std::nullopt},
        {"inner no-break space", u"a\u00a0b", std::nullopt},
        {"inner line feed", u"a\nb", std::nullopt},
        {"inner next line", u"a\u0085b", std::nullopt},
        {"inner line separator", u"a\u2028b", std::nullopt},
        {"unpaired high surrogate", std::u16string{u'a', char16_t(0xD800), u'b'}, std::nullopt},
        {"unpaired low surrogate", std::u16string(1, char16_t(0xDC00)), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaultsStore store;
        CorrectionPreferences preferences(store);
        EXPECT_EQ(preferences.addIgnoredWord(c.word), c.stored.has_value());
        EXPECT_EQ(store.writes(), c.stored ? 1u : 0u);
        EXPECT_EQ(utf8(preferences.ignoredWords()),
                  c.stored ? std::vector<std::string>{*c.stored} : std::vector<std::string>{});
    }
}

TEST(CorrectionPreferencesIgnoredWords, RepeatsAreNotWrittenAndQueriesDoNotTrim) {
    MemoryDefaultsStore store;
    CorrectionPreferences preferences(store);
    ASSERT_TRUE(preferences.addIgnoredWord(u"  Привет "));
    EXPECT_TRUE(preferences.addIgnoredWord(u"ПРИВЕТ"));
    EXPECT_EQ(store.writes(), 1u);
    EXPECT_EQ(utf8(preferences.ignoredWords()), std::vector<std::string>{"привет"});

    EXPECT_TRUE(preferences.ignores(u"Привет"));
    EXPECT_FALSE(preferences.ignores(u" привет"));
    EXPECT_FALSE(preferences.ignores(u"приве"));

    ASSERT_TRUE(preferences.addIgnoredWord(u"\u00e9t\u00e9"));
    EXPECT_TRUE(preferences.ignores(u"E\u0301TE\u0301"));  // decomposed upper case
}

TEST(CorrectionPreferencesIgnoredWords, ViewIsInCodePointOrderAndStorageInInsertionOrder) {
    MemoryDefaultsStore store;
    CorrectionPreferences preferences(store);
    // U+FF41 sorts before U+1F600 by code point, after it by UTF-16 unit.
    for (const char16_t* word : {u"b", u"a", u"ё", u"я", u"\U0001F600", u"\uff41"}) {
        ASSERT_TRUE(preferences.addIgnoredWord(word));
    }
    EXPECT_EQ(utf8(preferences.ignoredWords()),
              (std::vector<std::string>{"a", "b", "я", "ё", "\uff41", "\U0001F600"}));
    EXPECT_EQ(storedJson(store), R"({"appModes":{},"ignoredWords":["b","a","ё","я","😀","ａ"]})");
}

TEST(CorrectionPreferencesIgnoredWords, RemoveComparesExactlyAndAlwaysWrites) {
    MemoryDefaultsStore store;
    storeJson(store, R"({"appModes":{},"ignoredWords":["x","привет","y","привет"]})");
    CorrectionPreferences preferences(store);
    const size_t before = store.writes();

    preferences.removeIgnoredWord(u"Привет");  // not normalised: nothing matches
    EXPECT_EQ(store.writes(), before + 1);
    EXPECT_EQ(preferences.ignoredWords().size(), 4u);

    preferences.removeIgnoredWord(u"привет");
    EXPECT_EQ(store.writes(), before + 2);
    EXPECT_EQ(storedJson(store), R"({"appModes":{},"ignoredWords":["x","y"]})");
}

TEST(CorrectionPreferencesKnownWords, StoresLettersOfOneLayoutOnly) {
    struct Case {
        const char* name;
        std::u16string word;
        std::optional<std::pair<std::string, Language>> stored;  // absent: rejected
    };
    using Entry = std::pair<std::string, Language>;
    const Case cases[] = {
        {"English", u" Voron\n", Entry{"voron", "en"}},
        {"Russian with ё", u"Ёлка", Entry{"ёлка", "ru"}},
        {"decomposed й is composed", u"\u0438\u0306\u0434", Entry{"йд", "ru"}},
        {"two letters", u"ok", Entry{"ok", "en"}},
        {"100 letters", std::u16string(100, u'q'), Entry{std::string(100, 'q'), "en"}},
        {"too short", u"a", std::nullopt},
        {"too short after trimming", u" a ", std::nullopt},
        {"101 letters", std::u16string(101, u'q'), std::nullopt},
        {"mixed alphabets", u"копbz", std::nullopt},
        {"Latin with diacritic", u"café", std::nullopt},
        {"sharp s", u"straße", std::nullopt},
        {"hyphen", u"wi-fi", std::nullopt},
        {"digit", u"x2", std::nullopt},
        {"inner space", u"in two", std::nullopt},
        {"Greek", u"αβγ", std::nullopt},
        {"Ukrainian letter (Cyrillic block)", u"їжак", Entry{"їжак", "ru"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaultsStore store;
        CorrectionPreferences preferences(store);
        EXPECT_EQ(preferences.addKnownWord(c.word), c.stored.has_value());
        EXPECT_EQ(store.writes(), c.stored ? 1u : 0u);
        std::map<std::string, Language> known;
        for (const auto& [word, language] : preferences.knownWords())
            known[utf8(word)] = language;
        std::map<std::string, Language> expected;
        if (c.stored) expected.insert(*c.stored);
        EXPECT_EQ(known, expected);
    }
}

TEST(CorrectionPreferencesKnownWords, KnowsOnlyInTheStoredLanguage) {
    MemoryDefaultsStore store;
    CorrectionPreferences preferences(store);
    EXPECT_FALSE(preferences.knows(u"voron", "en"));  // no map yet
    ASSERT_TRUE(preferences.addKnownWord(u"Voron"));
    EXPECT_TRUE(preferences.knows(u"VORON", "en"));
    EXPECT_FALSE(preferences.knows(u"voron", "ru"));
    EXPECT_FALSE(preferences.knows(u" voron", "en"));  // queries do not trim

    ASSERT_TRUE(preferences.addKnownWord(u"Ёж"));
    EXPECT_TRUE(preferences.knows(u"\u0415\u0308\u0416", "ru"));  // decomposed Ё, upper case

    // Removal compares exactly.
    preferences.removeKnownWord(u"Voron");
    EXPECT_TRUE(preferences.knows(u"voron", "en"));
    preferences.removeKnownWord(u"voron");
    EXPECT_FALSE(preferences.knows(u"voron", "en"));
    EXPECT_EQ(store.writes(), 4u);
}

TEST(CorrectionPreferencesKnownWords, AddingAgainReplacesTheLanguage) {
    MemoryDefaultsStore store;
    storeJson(store, R"({"appModes":{},"ignoredWords":[],"knownWords":{"voron":"ru"}})");
    CorrectionPreferences preferences(store);
    ASSERT_TRUE(preferences.knows(u"voron", "ru"));
    ASSERT_TRUE(preferences.addKnownWord(u"voron"));
    EXPECT_TRUE(preferences.knows(u"voron", "en"));
    EXPECT_FALSE(preferences.knows(u"voron", "ru"));
    EXPECT_EQ(storedJson(store),
              R"({"appModes":{},"ignoredWords":[],"knownWords":{"voron":"en"}})");
}

// "knownWords" is written only once the map exists: after the first known
// word is added or removed.
TEST(CorrectionPreferencesPersisted, KnownWordsMemberAppearsOnlyOnceTouched) {
    MemoryDefaultsStore store;
    CorrectionPreferences preferences(store);
    ASSERT_TRUE(preferences.setMode(AppCorrectionMode::manual, "dev.zed.Zed"));
    EXPECT_EQ(storedJson(store), R"({"appModes":{"dev.zed.Zed":"manual"},"ignoredWords":[]})");
    EXPECT_FALSE(preferences.addKnownWord(u"x2"));

    preferences.removeKnownWord(u"voron");
    EXPECT_EQ(storedJson(store),
              R"({"appModes":{"dev.zed.Zed":"manual"},"ignoredWords":[],"knownWords":{}})");
    EXPECT_EQ(store.writes(), 2u);
    EXPECT_TRUE(preferences.knownWords().empty());

    ASSERT_TRUE(preferences.addKnownWord(u"Voron"));
    ASSERT_TRUE(preferences.addIgnoredWord(u"Ёж"));
    const std::string full =
        R"({"appModes":{"dev.zed.Zed":"manual"},"ignoredWords":["ёж"],"knownWords":{"voron":"en"}})";
    EXPECT_EQ(storedJson(store), full);

    // What was written is read back in full.
    CorrectionPreferences reread(store);
    EXPECT_EQ(reread.mode("dev.zed.Zed", {}), AppCorrectionMode::manual);
    EXPECT_TRUE(reread.ignores(u"ёж"));
    EXPECT_TRUE(reread.knows(u"voron", "en"));
}

TEST(CorrectionPreferencesPersisted, StoredValueWithoutKnownWordsStaysWithoutThem) {
    MemoryDefaultsStore store;
    storeJson(store, R"({"ignoredWords":["b","a"],"appModes":{"com.apple.Notes":"manual"}})");
    CorrectionPreferences preferences(store);
    EXPECT_EQ(utf8(preferences.ignoredWords()), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(preferences.knownWords().empty());

    preferences.removeIgnoredWord(u"b");
    EXPECT_EQ(storedJson(store),
              R"({"appModes":{"com.apple.Notes":"manual"},"ignoredWords":["a"]})");
}

// One bad part discards the whole stored value; the bytes stay until the next
// change overwrites them with the then current state.
TEST(CorrectionPreferencesPersisted, UndecodableStoredValueIsDiscardedWhole) {
    const std::string good = R"("ignoredWords":["x"],"knownWords":{"voron":"en"})";
    const std::pair<const char*, std::string> cases[] = {
        {"unknown mode",
         R"({"appModes":{"a.b":"manual","com.apple.Notes":"sometimes"},)" + good + "}"},
        {"mode in other case", R"({"appModes":{"a.b":"Manual"},)" + good + "}"},
        {"mode not a string", R"({"appModes":{"a.b":1},)" + good + "}"},
        {"no appModes", "{" + good + "}"},
        {"appModes not an object", R"({"appModes":[],)" + good + "}"},
        {"no ignoredWords", R"({"appModes":{},"knownWords":{"voron":"en"}})"},
        {"ignoredWords not an array", R"({"appModes":{},"ignoredWords":"x"})"},
        {"ignored word not a string", R"({"appModes":{},"ignoredWords":["x",1]})"},
        {"knownWords null", R"({"appModes":{},"ignoredWords":["x"],"knownWords":null})"},
        {"knownWords an array", R"({"appModes":{},"ignoredWords":["x"],"knownWords":[]})"},
        {"language not a string", R"({"appModes":{},"ignoredWords":["x"],"knownWords":{"a":1}})"},
        {"duplicate mode, bad one last",
         R"({"appModes":{"a.b":"manual","a.b":"sometimes"},)" + good + "}"},
        {"duplicate mode, bad one first",
         R"({"appModes":{"a.b":"sometimes","a.b":"manual"},)" + good + "}"},
        {"duplicate member", R"({"appModes":{},"ignoredWords":[1],)" + good + "}"},
        {"not an object", R"([{"appModes":{},"ignoredWords":[]}])"},
        {"not JSON", R"({"appModes":{},"ignoredWords":[)"},
        {"trailing text", R"({"appModes":{},"ignoredWords":["x"]} x)"},
        {"empty", ""},
        {"invalid UTF-8", "{\"appModes\":{},\"ignoredWords\":[\"\xc3\"]}"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        MemoryDefaultsStore store;
        storeJson(store, text);
        CorrectionPreferences preferences(store);
        EXPECT_TRUE(preferences.appModes().empty());
        EXPECT_TRUE(preferences.ignoredWords().empty());
        EXPECT_TRUE(preferences.knownWords().empty());
        EXPECT_FALSE(preferences.ignores(u"x"));
        EXPECT_EQ(storedJson(store), text);
        EXPECT_EQ(store.writes(), 1u);  // only the fixture's

        preferences.removeIgnoredWord(u"x");
        EXPECT_EQ(storedJson(store), R"({"appModes":{},"ignoredWords":[]})");
    }
}

TEST(CorrectionPreferencesPersisted, StoredValueOfAnotherTypeIsIgnored) {
    const std::string text = R"({"appModes":{"a.b":"manual"},"ignoredWords":[]})";
    for (const DefaultsValue& value : {DefaultsValue(text), DefaultsValue(true)}) {
        MemoryDefaultsStore store;
        store.set(kKey, value);
        CorrectionPreferences preferences(store);
        EXPECT_TRUE(preferences.appModes().empty());
        EXPECT_EQ(store.value(kKey), value);
    }
}

TEST(CorrectionPreferencesPersisted, UnknownMembersAreIgnored) {
    MemoryDefaultsStore store;
    storeJson(store, R"({"appModes":{"a.b":"disabled"},"ignoredWords":["x"],"later":[1,2]})");
    CorrectionPreferences preferences(store);
    EXPECT_EQ(preferences.mode("a.b", {}), AppCorrectionMode::disabled);
    EXPECT_TRUE(preferences.ignores(u"x"));
}

// A word that has no UTF-8 form (an unpaired surrogate) is refused, so it can
// never block the saves of the changes that follow it.
TEST(CorrectionPreferencesPersisted, WordWithoutUtf8FormIsRefusedAndLaterChangesAreSaved) {
    MemoryDefaultsStore store;
    CorrectionPreferences preferences(store);
    const std::u16string lone(1, char16_t(0xD800));
    EXPECT_FALSE(preferences.addIgnoredWord(lone));
    EXPECT_FALSE(preferences.ignores(lone));

    ASSERT_TRUE(preferences.addIgnoredWord(u"ok"));
    ASSERT_TRUE(preferences.setMode(AppCorrectionMode::manual, "org.example.Editor"));
    CorrectionPreferences reread(store);
    EXPECT_EQ(utf8(reread.ignoredWords()), std::vector<std::string>{"ok"});
    EXPECT_EQ(reread.mode("org.example.Editor", {}), AppCorrectionMode::manual);
}

}  // namespace
}  // namespace koravel
