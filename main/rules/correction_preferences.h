#pragma once

// The user's correction rules: a mode per application, the ignored words that
// are never converted, and the known words that count as valid words of one
// language. Every entry is validated and normalised here. The whole state is
// read once at creation and written at once, as one compact JSON value under
// "correctionPreferences.v1", after every accepted change.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "main/base/language.h"
#include "main/rules/app_correction_mode.h"
#include "platform/defaults_store.h"

namespace koravel {

using BundleIdentifiers = std::set<std::string, std::less<>>;
using AppModes = std::map<std::string, AppCorrectionMode, std::less<>>;
using KnownWords = std::map<std::u16string, Language>;

// Terminals and code editors, plus the protected password managers: the
// applications that default to manual correction (the application's
// `excluded` set).
const BundleIdentifiers& defaultExclusions();

class CorrectionPreferences {
  public:
    static constexpr std::string_view kKey = "correctionPreferences.v1";

    // Password managers: always disabled, no other mode can be set.
    static const BundleIdentifiers& protectedApps();

    // Reads the stored state; a stored value that does not decode in full is
    // ignored (the preferences start empty, the stored bytes stay).
    explicit CorrectionPreferences(DefaultsStore& defaults);
    CorrectionPreferences(const CorrectionPreferences&) = delete;
    CorrectionPreferences& operator=(const CorrectionPreferences&) = delete;

    // The modes the user set explicitly.
    AppModes appModes() const { return state_.appModes; }
    // The ignored words, ascending by code point.
    std::vector<std::u16string> ignoredWords() const;
    // The known words with their languages; empty while none was ever stored.
    KnownWords knownWords() const { return state_.knownWords.value_or(KnownWords{}); }

    // Protected applications are disabled; then the explicit mode; then
    // manual for the default exclusions and automatic for the rest.
    AppCorrectionMode mode(std::string_view bundleIdentifier,
                           const BundleIdentifiers& defaultExclusions) const;

    // Sets (or, with no mode, removes) the explicit mode. False, changing
    // nothing, for a protected application given a mode, and for an
    // identifier that is empty, longer than 255 characters or holds anything
    // but letters, marks, digits, ".", "-" and "_".
    bool setMode(std::optional<AppCorrectionMode> mode, std::string_view bundleIdentifier);

    // Whether the normalised word is (now) ignored. False, changing nothing,
    // when it is empty, longer than 100 characters or holds whitespace.
    bool addIgnoredWord(std::u16string_view word);
    // Removes every entry equal to `word` exactly (no normalising).
    void removeIgnoredWord(std::u16string_view word);
    // Whether `word`, in NFC and lower case (not trimmed), is ignored.
    bool ignores(std::u16string_view word) const;

    // Stores the normalised word under its language. False, changing nothing,
    // unless it has 2 to 100 characters, all letters of one layout's alphabet
    // (Cyrillic for "ru", ASCII for "en").
    bool addKnownWord(std::u16string_view word);
    // Removes the entry whose key equals `word` exactly (no normalising).
    void removeKnownWord(std::u16string_view word);
    // Whether `word`, in NFC and lower case (not trimmed), is known in exactly
    // this language.
    bool knows(std::u16string_view word, const Language& language) const;

  private:
    struct State {
        AppModes appModes;
        std::vector<std::u16string> ignoredWords;  // in the order added
        std::optional<KnownWords> knownWords;      // absent until first touched
    };

    static std::optional<State> decode(const DefaultsBytes& bytes);
    static std::optional<std::string> encode(const State& state);
    void persist();

    DefaultsStore& defaults_;
    State state_;
};

}  // namespace koravel
