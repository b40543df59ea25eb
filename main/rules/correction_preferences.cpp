#include "main/rules/correction_preferences.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "main/engine/layout.h"
#include "main/engine/unicode.h"

namespace koravel {
namespace {

using nlohmann::json;

constexpr size_t kMaxIdentifierCharacters = 255;
constexpr size_t kMaxIgnoredWordCharacters = 100;
constexpr size_t kMinKnownWordCharacters = 2;
constexpr size_t kMaxKnownWordCharacters = 100;

// --- Text ------------------------------------------------------------------

// Without leading and trailing White_Space code points (spaces, tabs and
// every line break).
std::u16string_view trimmed(std::u16string_view text) {
    const UChar* units = text.data();
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U16_NEXT(units, next, length, c);
        if (!u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U16_PREV(units, start, previous, c);
        if (!u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// What queries compare: NFC, then the default lower-case mapping.
std::u16string folded(std::u16string_view word) {
    return unicode::lowercase(unicode::nfc(word));
}

// What entries store: trimmed, then folded.
std::u16string normalised(std::u16string_view word) {
    return folded(trimmed(word));
}

template <typename Predicate>
bool anyCodePoint(std::u16string_view text, Predicate predicate) {
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(text.data(), i, length, c);
        if (predicate(c)) return true;
    }
    return false;
}

bool validIdentifier(std::string_view identifier) {
    std::optional<std::u16string> text = unicode::fromUtf8(identifier);
    if (!text || text->empty()) return false;
    if (unicode::characterCount(*text) > kMaxIdentifierCharacters) return false;
    return !anyCodePoint(*text, [](UChar32 c) {
        const bool alphanumeric =
            (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        return !alphanumeric && c != u'.' && c != u'-' && c != u'_';
    });
}

bool codePointLess(const std::u16string& a, const std::u16string& b) {
    return u_strCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                        static_cast<int32_t>(b.size()), /*codePointOrder=*/true) < 0;
}

bool isAsciiLetter(std::u16string_view character) {
    return character.size() == 1 && ((character[0] >= u'a' && character[0] <= u'z') ||
                                     (character[0] >= u'A' && character[0] <= u'Z'));
}

// The word's language when it is a word of exactly one layout's alphabet.
std::optional<Language> knownWordLanguage(std::u16string_view word) {
    std::vector<TextRange> characters = unicode::graphemes(word);
    if (characters.size() < kMinKnownWordCharacters ||
        characters.size() > kMaxKnownWordCharacters) {
        return std::nullopt;
    }
    auto character = [&](const TextRange& range) {
        return word.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
    };
    for (const TextRange& range : characters) {
        if (!unicode::isLetter(character(range))) return std::nullopt;
    }
    std::optional<Language> language = Layout::language(word);
    if (!language) return std::nullopt;
    for (const TextRange& range : characters) {
        const bool belongs = *language == kRussian   ? Layout::isRussian(character(range))
                             : *language == kEnglish ? isAsciiLetter(character(range))
                                                     : false;
        if (!belongs) return std::nullopt;
    }
    return language;
}

// UTF-8 of the text; absent for an unpaired surrogate, which has none.
std::optional<std::string> exactUtf8(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string result(static_cast<size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(result.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()),
                &status);
    if (U_FAILURE(status)) return std::nullopt;
    return result;
}

// --- JSON --------------------------------------------------------------------

// The document, or discarded when the text is not JSON or an object repeats
// a key (which would let a bad value hide behind a good one).
json parseWithoutDuplicateKeys(std::string_view text) {
    std::vector<std::set<std::string>> open;
    bool duplicate = false;
    json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                open.emplace_back();
                break;
            case json::parse_event_t::object_end:
                if (!open.empty()) open.pop_back();
                break;
            case json::parse_event_t::key:
                if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second) {
                    duplicate = true;
                }
                break;
            default:
                break;
        }
        return true;
    };
    json document = json::parse(text, check, /*allow_exceptions=*/false);
    if (duplicate) return json(json::value_t::discarded);
    return document;
}

}  // namespace

namespace {

// Password managers: never corrected, whatever the user chooses. The macOS
// bundle identifiers, then the identifiers the Linux desktop reports for the
// same kind of application (desktop-file or Flatpak ids, and window classes
// where an application sets no id).
const BundleIdentifiers& passwordManagers() {
    static const BundleIdentifiers identifiers = {
        "com.agilebits.onepassword7",
        "com.1password.1password",
        "com.apple.Passwords",
        "org.keepassxc.KeePassXC",
        "keepassxc",
        "com.bitwarden.desktop",
        "bitwarden",
        "1password",
        "org.gnome.World.Secrets",
        "org.gnome.seahorse.Application",
        "seahorse",
        "org.kde.kwalletmanager5",
        "kwalletmanager5",
    };
    return identifiers;
}

// Terminals and code editors: manual corrections only unless the user chooses
// otherwise. Prose editors (mousepad, gedit, Kate) stay automatic.
const BundleIdentifiers& terminalsAndCodeEditors() {
    static const BundleIdentifiers identifiers = {
        "com.apple.Terminal",
        "com.googlecode.iterm2",
        "com.microsoft.VSCode",
        "dev.zed.Zed",
        "com.jetbrains.intellij",
        "com.jetbrains.pycharm",
        "com.apple.dt.Xcode",
        "org.gnome.Terminal",
        "org.gnome.Console",
        "org.kde.konsole",
        "xfce4-terminal",
        "org.xfce.terminal",
        "kitty",
        "Alacritty",
        "org.wezfurlong.wezterm",
        "com.mitchellh.ghostty",
        "XTerm",
        "xterm",
        "code",
        "com.visualstudio.code",
        "jetbrains-idea",
        "jetbrains-idea-ce",
        "jetbrains-pycharm",
        "jetbrains-pycharm-ce",
        "jetbrains-clion",
        "jetbrains-goland",
        "jetbrains-webstorm",
    };
    return identifiers;
}

}  // namespace

const BundleIdentifiers& defaultExclusions() {
    static const BundleIdentifiers identifiers = [] {
        BundleIdentifiers all = terminalsAndCodeEditors();
        all.insert(passwordManagers().begin(), passwordManagers().end());
        return all;
    }();
    return identifiers;
}

const BundleIdentifiers& CorrectionPreferences::protectedApps() {
    return passwordManagers();
}

CorrectionPreferences::CorrectionPreferences(DefaultsStore& defaults) : defaults_(defaults) {
    if (std::optional<DefaultsBytes> stored = defaults_.bytesValue(kKey)) {
        if (std::optional<State> state = decode(*stored)) state_ = std::move(*state);
    }
}

std::optional<CorrectionPreferences::State> CorrectionPreferences::decode(
    const DefaultsBytes& bytes) {
    json document = parseWithoutDuplicateKeys(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!document.is_object()) return std::nullopt;  // also a discarded parse

    State state;
    auto modes = document.find("appModes");
    if (modes == document.end() || !modes->is_object()) return std::nullopt;
    for (const auto& [identifier, raw] : modes->items()) {
        if (!raw.is_string()) return std::nullopt;
        std::optional<AppCorrectionMode> mode =
            appCorrectionMode(raw.get_ref<const std::string&>());
        if (!mode) return std::nullopt;
        state.appModes.emplace(identifier, *mode);
    }

    auto ignored = document.find("ignoredWords");
    if (ignored == document.end() || !ignored->is_array()) return std::nullopt;
    for (const json& entry : *ignored) {
        if (!entry.is_string()) return std::nullopt;
        std::optional<std::u16string> word = unicode::fromUtf8(entry.get_ref<const std::string&>());
        if (!word) return std::nullopt;
        state.ignoredWords.push_back(std::move(*word));
    }

    auto known = document.find("knownWords");
    if (known != document.end()) {
        if (!known->is_object()) return std::nullopt;
        KnownWords words;
        for (const auto& [key, language] : known->items()) {
            std::optional<std::u16string> word = unicode::fromUtf8(key);
            if (!word || !language.is_string()) return std::nullopt;
            words.insert_or_assign(std::move(*word), language.get<std::string>());
        }
        state.knownWords = std::move(words);
    }
    return state;
}

std::optional<std::string> CorrectionPreferences::encode(const State& state) {
    json document = json::object();
    json& modes = document["appModes"] = json::object();
    for (const auto& [identifier, mode] : state.appModes)
        modes[identifier] = rawValue(mode);
    json& ignored = document["ignoredWords"] = json::array();
    for (const std::u16string& word : state.ignoredWords) {
        std::optional<std::string> text = exactUtf8(word);
        if (!text) return std::nullopt;
        ignored.push_back(std::move(*text));
    }
    if (state.knownWords) {
        json& known = document["knownWords"] = json::object();
        for (const auto& [word, language] : *state.knownWords) {
            std::optional<std::string> text = exactUtf8(word);
            if (!text) return std::nullopt;
            known[*text] = language;
        }
    }
    try {
        return document.dump();
    } catch (const json::exception&) {
        return std::nullopt;  // a key or language that is not valid UTF-8
    }
}

void CorrectionPreferences::persist() {
    // An encoding failure writes nothing; the stored value stays as it was.
    if (std::optional<std::string> text = encode(state_)) {
        defaults_.setBytes(kKey, DefaultsBytes(text->begin(), text->end()));
    }
}

std::vector<std::u16string> CorrectionPreferences::ignoredWords() const {
    std::vector<std::u16string> words = state_.ignoredWords;
    std::sort(words.begin(), words.end(), codePointLess);
    return words;
}

AppCorrectionMode CorrectionPreferences::mode(std::string_view bundleIdentifier,
                                              const BundleIdentifiers& exclusions) const {
    if (protectedApps().contains(bundleIdentifier)) return AppCorrectionMode::disabled;
    if (auto found = state_.appModes.find(bundleIdentifier); found != state_.appModes.end()) {
        return found->second;
    }
    return exclusions.contains(bundleIdentifier) ? AppCorrectionMode::manual
                                                 : AppCorrectionMode::automatic;
}

bool CorrectionPreferences::setMode(std::optional<AppCorrectionMode> mode,
                                    std::string_view bundleIdentifier) {
    if (mode && protectedApps().contains(bundleIdentifier)) return false;
    if (!validIdentifier(bundleIdentifier)) return false;
    if (mode) {
        state_.appModes.insert_or_assign(std::string(bundleIdentifier), *mode);
    } else if (auto found = state_.appModes.find(bundleIdentifier);
               found != state_.appModes.end()) {
        state_.appModes.erase(found);
    }
    persist();
    return true;
}

bool CorrectionPreferences::addIgnoredWord(std::u16string_view word) {
    std::u16string entry = normalised(word);
    // A word without a UTF-8 form (an unpaired surrogate) could never be
    // saved, and would make every later save fail with it.
    if (entry.empty() || unicode::characterCount(entry) > kMaxIgnoredWordCharacters ||
        anyCodePoint(entry, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; }) ||
        !exactUtf8(entry)) {
        return false;
    }
    if (std::find(state_.ignoredWords.begin(), state_.ignoredWords.end(), entry) ==
        state_.ignoredWords.end()) {
        state_.ignoredWords.push_back(std::move(entry));
        persist();
    }
    return true;
}

void CorrectionPreferences::removeIgnoredWord(std::u16string_view word) {
    std::erase(state_.ignoredWords, word);
    persist();
}

bool CorrectionPreferences::ignores(std::u16string_view word) const {
    if (state_.ignoredWords.empty()) return false;  // the usual case: no folding
    const std::u16string entry = folded(word);
    return std::find(state_.ignoredWords.begin(), state_.ignoredWords.end(), entry) !=
           state_.ignoredWords.end();
}

bool CorrectionPreferences::addKnownWord(std::u16string_view word) {
    std::u16string entry = normalised(word);
    std::optional<Language> language = knownWordLanguage(entry);
    if (!language) return false;
    if (!state_.knownWords) state_.knownWords.emplace();
    state_.knownWords->insert_or_assign(std::move(entry), *language);
    persist();
    return true;
}

void CorrectionPreferences::removeKnownWord(std::u16string_view word) {
    if (!state_.knownWords) state_.knownWords.emplace();
    if (auto found = state_.knownWords->find(std::u16string(word));
        found != state_.knownWords->end()) {
        state_.knownWords->erase(found);
    }
    persist();
}

bool CorrectionPreferences::knows(std::u16string_view word, const Language& language) const {
    if (!state_.knownWords || state_.knownWords->empty()) return false;
    auto found = state_.knownWords->find(folded(word));
    return found != state_.knownWords->end() && found->second == language;
}

}  // namespace koravel
