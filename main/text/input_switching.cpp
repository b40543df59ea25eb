// App: the language of the current keyboard input source, and switching to an
// enabled keyboard source of a wanted language.

#include "main/app/app.h"
#include "main/engine/layout.h"

namespace koravel {

namespace {

std::optional<Language> firstLanguage(const InputSource& source) {
    if (source.languages.empty()) return std::nullopt;
    return source.languages.front();
}

bool isCandidate(const InputSource& source) {
    return source.selectCapable && source.enabled &&
           source.category == InputSourceCategory::keyboard;
}

}  // namespace

std::optional<Language> App::currentInputLanguage() {
    std::optional<InputSource> current = inputSources_.current();
    if (!current) return std::nullopt;
    return firstLanguage(*current);
}

bool App::switchInput(std::u16string_view text, std::optional<Language> language) {
    if (!language) language = Layout::language(text);
    if (!language) return true;  // nothing to decide
    if (currentInputLanguage() == language) {
        updateIndicator();
        return true;
    }
    std::optional<std::vector<InputSource>> sources = inputSources_.list(false);
    if (!sources) return false;
    for (const InputSource& source : *sources) {
        if (!isCandidate(source) || firstLanguage(source) != language) continue;
        if (!inputSources_.select(source)) continue;
        // The platform may accept a selection silently without making it.
        if (currentInputLanguage() == language) {
            updateIndicator();
            return true;
        }
    }
    return false;
}

}  // namespace koravel
