#include "main/text/input_switching.h"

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

InputSwitching::InputSwitching(InputSources& inputSources, StatusSink& status)
    : inputSources_(inputSources), status_(status) {}

std::optional<Language> InputSwitching::currentInputLanguage() {
    std::optional<InputSource> current = inputSources_.current();
    if (!current) return std::nullopt;
    return firstLanguage(*current);
}

bool InputSwitching::switchInput(std::u16string_view text, std::optional<Language> language) {
    if (!language) language = Layout::language(text);
    if (!language) return true;  // nothing to decide
    if (currentInputLanguage() == language) {
        status_.updateIndicator();
        return true;
    }
    std::optional<std::vector<InputSource>> sources = inputSources_.list(false);
    if (!sources) return false;
    for (const InputSource& source : *sources) {
        if (!isCandidate(source) || firstLanguage(source) != language) continue;
        if (!inputSources_.select(source)) continue;
        // The platform may accept a selection silently without making it.
        if (currentInputLanguage() == language) {
            status_.updateIndicator();
            return true;
        }
    }
    return false;
}

}  // namespace koravel
