#include "platform/linux/hunspell_flag_aliases.h"

#include <unordered_map>
#include <vector>

namespace koravel {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        out.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Aliases in the affix file already, or an affix rule whose added text carries
// continuation flags (which hunspell would then read as alias numbers too).
bool affixFileStandsInTheWay(std::string_view aff) {
    for (std::string_view line : lines(aff)) {
        const std::vector<std::string_view> parts = fields(line);
        if (parts.empty()) continue;
        if (parts[0] == "AF") return true;
        if ((parts[0] == "SFX" || parts[0] == "PFX") && parts.size() >= 5 &&
            parts[3].find('/') != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<AliasedDictionary> withFlagAliases(std::string_view aff, std::string_view dic) {
    if (affixFileStandsInTheWay(aff)) return std::nullopt;
    const std::vector<std::string_view> words = lines(dic);
    if (words.empty()) return std::nullopt;

    std::unordered_map<std::string_view, size_t> aliasOf;
    std::vector<std::string_view> sets;
    AliasedDictionary out;
    out.dic.reserve(dic.size());
    out.dic.append(words[0]);  // the word count
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string_view line = words[i];
        out.dic.push_back('\n');
        if (line.find('\\') != std::string_view::npos) return std::nullopt;
        // A word may start with a slash; its flags follow the next one.
        const size_t slash = line.find('/', 1);
        if (slash == std::string_view::npos) {
            out.dic.append(line);
            continue;
        }
        const std::string_view flags = line.substr(slash + 1);
        if (flags.empty() || flags.find_first_of(" \t\r") != std::string_view::npos)
            return std::nullopt;
        auto [found, added] = aliasOf.try_emplace(flags, sets.size() + 1);
        if (added) sets.push_back(flags);
        out.dic.append(line.substr(0, slash + 1)).append(std::to_string(found->second));
    }
    if (dic.back() == '\n') out.dic.push_back('\n');
    if (sets.empty()) return std::nullopt;

    out.aff.reserve(aff.size() + sets.size() * 8);
    out.aff.append(aff);
    if (!out.aff.empty() && out.aff.back() != '\n') out.aff.push_back('\n');
    out.aff.append("AF ").append(std::to_string(sets.size())).push_back('\n');
    for (std::string_view flags : sets)
        out.aff.append("AF ").append(flags).push_back('\n');
    return out;
}

}  // namespace koravel
