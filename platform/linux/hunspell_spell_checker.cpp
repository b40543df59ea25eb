#include "platform/linux/hunspell_spell_checker.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <hunspell/hunspell.hxx>
#include <optional>
#include <string>
#include <utility>

#include "main/base/recent_answers.h"
#include "platform/files.h"
#include "platform/linux/hunspell_flag_aliases.h"
#include "platform/linux/memory_file.h"
#include "platform/linux/whole_file.h"

namespace koravel {
namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// The dictionary file names of each language, in the order they are listed.
const std::vector<std::pair<Language, std::string>>& dictionaryNames() {
    static const std::vector<std::pair<Language, std::string>> names = {
        {kEnglish, "en_US"},
        {kRussian, "ru_RU"},
    };
    return names;
}

bool isUtf8Name(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "utf-8" || name == "utf8";
}

// Hunspell accepts a malformed or missing file without complaint and then
// rejects every word, so a dictionary is checked before it is loaded: both
// files readable, and the .dic starting with its positive word count.
bool looksLoadable(const std::filesystem::path& aff, const std::filesystem::path& dic) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(aff, error) ||
        !std::filesystem::is_regular_file(dic, error)) {
        return false;
    }
    if (!std::ifstream(aff).good()) return false;
    std::ifstream words(dic);
    std::string first;
    if (!std::getline(words, first)) return false;
    if (first.rfind("\xEF\xBB\xBF", 0) == 0) first.erase(0, 3);
    size_t digits = 0;
    while (digits < first.size() && std::isdigit(static_cast<unsigned char>(first[digits]))) {
        ++digits;
    }
    return digits > 0 && first.find_first_not_of('0') < digits;
}

// Hunspell spells some encodings in its own way; ICU knows these under
// other names.
std::string icuEncodingName(std::string name) {
    static const std::string microsoft = "microsoft-";
    if (name.rfind(microsoft, 0) == 0) name.erase(0, microsoft.size());
    return name;
}

std::string procPath(const Fd& file) {
    return "/proc/self/fd/" + std::to_string(file.get());
}

// The dictionary as hunspell holds it with shared flag sets (see
// hunspell_flag_aliases.h), or as the files stand when it cannot be rewritten.
std::unique_ptr<Hunspell> openHunspell(const std::filesystem::path& aff,
                                       const std::filesystem::path& dic) {
    const std::optional<std::string> affBytes = readWholeFile(aff);
    const std::optional<std::string> dicBytes = readWholeFile(dic);
    if (affBytes && dicBytes) {
        if (std::optional<AliasedDictionary> aliased = withFlagAliases(*affBytes, *dicBytes)) {
            try {
                const Fd affFile = memoryFile("koravel-dictionary", aliased->aff);
                const Fd dicFile = memoryFile("koravel-dictionary", aliased->dic);
                return std::make_unique<Hunspell>(procPath(affFile).c_str(),
                                                  procPath(dicFile).c_str());
            } catch (const FileError&) {
                // Loaded from the files below, as they stand.
            }
        }
    }
    return std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
}

}  // namespace

class HunspellSpellChecker::Dictionary {
  public:
    static std::unique_ptr<Dictionary> load(const std::filesystem::path& folder,
                                            const std::string& name, size_t recentWords) {
        const std::filesystem::path aff = folder / (name + ".aff");
        const std::filesystem::path dic = folder / (name + ".dic");
        if (!looksLoadable(aff, dic)) return nullptr;
        std::unique_ptr<Hunspell> hunspell = openHunspell(aff, dic);
        Converter converter;
        const std::string encoding = hunspell->get_dict_encoding();
        if (!isUtf8Name(encoding)) {
            UErrorCode status = U_ZERO_ERROR;
            converter.reset(ucnv_open(icuEncodingName(encoding).c_str(), &status));
            if (U_FAILURE(status) || !converter) return nullptr;
            // A character the dictionary's encoding cannot hold makes the word
            // unknown; it must not be replaced by a substitute and then matched.
            status = U_ZERO_ERROR;
            ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr,
                                  nullptr, &status);
            if (U_FAILURE(status)) return nullptr;
        }
        return std::unique_ptr<Dictionary>(
            new Dictionary(std::move(hunspell), std::move(converter), recentWords));
    }

    bool spell(std::u16string_view word) {
        if (const bool* known = recent_.find(word)) return *known;
        const std::optional<std::string> encoded = encode(word);
        const bool answer = encoded && hunspell_->spell(*encoded);
        recent_.remember(word, answer);
        return answer;
    }

  private:
    Dictionary(std::unique_ptr<Hunspell> hunspell, Converter converter, size_t recentWords)
        : hunspell_(std::move(hunspell)), converter_(std::move(converter)), recent_(recentWords) {}

    // The word in the dictionary's encoding; absent when it cannot be written
    // in it (or is not well-formed UTF-16).
    std::optional<std::string> encode(std::u16string_view word) {
        const auto* units = reinterpret_cast<const UChar*>(word.data());
        const auto length = static_cast<int32_t>(word.size());
        std::string out(word.size() * 4 + 1, '\0');
        UErrorCode status = U_ZERO_ERROR;
        int32_t written = 0;
        if (converter_) {
            ucnv_resetFromUnicode(converter_.get());
            written = ucnv_fromUChars(converter_.get(), out.data(),
                                      static_cast<int32_t>(out.size()), units, length, &status);
        } else {
            u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, units, length,
                        &status);
        }
        if (U_FAILURE(status) || written < 0 || static_cast<size_t>(written) > out.size()) {
            return std::nullopt;
        }
        out.resize(static_cast<size_t>(written));
        return out;
    }

    std::unique_ptr<Hunspell> hunspell_;
    Converter converter_;  // null: the dictionary is UTF-8
    // Each Space looks again at the line's last words, so nearly every
    // question has just been asked; hunspell takes microseconds per word.
    RecentAnswers<bool> recent_;
};

HunspellSpellChecker::HunspellSpellChecker(std::filesystem::path dictionaryFolder,
                                           size_t recentWords)
    : folder_(std::move(dictionaryFolder)), recentWords_(recentWords) {}

HunspellSpellChecker::~HunspellSpellChecker() = default;

HunspellSpellChecker::Dictionary* HunspellSpellChecker::dictionary(const Language& language) {
    if (auto found = loaded_.find(language); found != loaded_.end()) return found->second.get();
    const auto& names = dictionaryNames();
    const auto name = std::find_if(names.begin(), names.end(),
                                   [&](const auto& entry) { return entry.first == language; });
    if (name == names.end()) return nullptr;
    return loaded_.emplace(language, Dictionary::load(folder_, name->second, recentWords_))
        .first->second.get();
}

std::vector<Language> HunspellSpellChecker::availableLanguages() {
    std::vector<Language> languages;
    for (const auto& [language, name] : dictionaryNames()) {
        if (dictionary(language)) languages.push_back(language);
    }
    return languages;
}

bool HunspellSpellChecker::hasLanguage(const Language& language) {
    return dictionary(language) != nullptr;
}

bool HunspellSpellChecker::isSpelledCorrectly(std::u16string_view word, const Language& language) {
    Dictionary* found = dictionary(language);
    return found && found->spell(word);
}

}  // namespace koravel
