#include "platform/linux/desktop/atspi_elements.h"

#include <cctype>
#include <cstring>
#include <deque>

#include "main/engine/unicode.h"

namespace koravel::atspi {

bool sameObject(AtspiAccessible* a, AtspiAccessible* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    const AtspiObject& x = a->parent;
    const AtspiObject& y = b->parent;
    return x.app && y.app && x.app->bus_name && y.app->bus_name && x.path && y.path &&
           std::strcmp(x.app->bus_name, y.app->bus_name) == 0 && std::strcmp(x.path, y.path) == 0;
}

std::string busName(AtspiAccessible* accessible) {
    if (!accessible || !accessible->parent.app || !accessible->parent.app->bus_name) return {};
    return accessible->parent.app->bus_name;
}

bool Element::equals(const AccessibilityElement& other) const {
    auto* that = dynamic_cast<const Element*>(&other);
    if (!that) return false;
    if (application || that->application)
        return application && that->application && pid == that->pid;
    return sameObject(accessible.get(), that->accessible.get());
}

const Element* element(const ElementRef& ref) {
    return dynamic_cast<const Element*>(ref.get());
}

ElementRef wrap(Accessible accessible) {
    if (!accessible) return nullptr;
    return std::make_shared<Element>(std::move(accessible));
}

AtspiRole roleOf(AtspiAccessible* accessible) {
    Error error;
    return atspi_accessible_get_role(accessible, error.out());
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
    auto states = adopt(atspi_accessible_get_state_set(accessible));
    return states && atspi_state_set_contains(states.get(), state);
}

bool isWindowRole(AtspiRole role) {
    return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG ||
           role == ATSPI_ROLE_ALERT || role == ATSPI_ROLE_FILE_CHOOSER;
}

std::vector<Accessible> children(AtspiAccessible* parent) {
    std::vector<Accessible> result;
    Error error;
    int count = atspi_accessible_get_child_count(parent, error.out());
    for (int i = 0; i < count && !error; ++i)
        if (auto child = adopt(atspi_accessible_get_child_at_index(parent, i, error.out())))
            result.push_back(std::move(child));
    return result;
}

std::u16string fromUtf8(const std::string& text) {
    return unicode::fromUtf8(text).value_or(std::u16string());
}

std::optional<TextState> readText(AtspiAccessible* accessible) {
    TextState state;
    state.text = adopt(atspi_accessible_get_text_iface(accessible));
    if (!state.text) return std::nullopt;
    Error error;
    // The whole text in one call (-1: to the end); the character count only
    // tells the units apart, which matters only beyond the Basic Multilingual
    // Plane, so it is asked for only then.
    std::string utf8 = take(atspi_text_get_text(state.text.get(), 0, -1, error.out()));
    if (error) return std::nullopt;
    auto value = unicode::fromUtf8(utf8);
    if (!value) return std::nullopt;
    state.value = std::move(*value);
    if (lengthIn(state.value, OffsetUnit::codePoints) != int64_t(state.value.size())) {
        int count = atspi_text_get_character_count(state.text.get(), error.out());
        if (error || count < 0) return std::nullopt;
        state.unit = offsetUnit(state.value, count);
    }
    return state;
}

std::optional<std::pair<int, int>> toolkitSelection(AtspiText* text) {
    Error error;
    int selections = atspi_text_get_n_selections(text, error.out());
    if (error) return std::nullopt;
    if (selections > 0) {
        AtspiRange* range = atspi_text_get_selection(text, 0, error.out());
        if (error || !range) return std::nullopt;
        std::pair<int, int> result{std::min(range->start_offset, range->end_offset),
                                   std::max(range->start_offset, range->end_offset)};
        g_free(range);
        if (result.second > result.first) return result;
    }
    int caret = atspi_text_get_caret_offset(text, error.out());
    if (error || caret < 0) return std::nullopt;
    return std::pair<int, int>{caret, caret};
}

std::u16string axRole(AtspiRole role) {
    switch (role) {
        case ATSPI_ROLE_APPLICATION:
            return std::u16string(ax::kApplicationRole);
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_PASSWORD_TEXT:
        case ATSPI_ROLE_SPIN_BUTTON:
            return std::u16string(ax::kTextFieldRole);
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_PARAGRAPH:
        case ATSPI_ROLE_DOCUMENT_TEXT:
            return std::u16string(ax::kTextAreaRole);
        case ATSPI_ROLE_TERMINAL:
            return std::u16string(ax::kTerminalRole);
        default:
            if (isWindowRole(role)) return std::u16string(ax::kWindowRole);
            return u"AXUnknown";
    }
}

std::pair<std::string, std::string> toolkitOf(AtspiAccessible* accessible) {
    Error error;
    std::string name = take(atspi_accessible_get_toolkit_name(accessible, error.out()));
    std::string version;
    // Objects of some applications (Qt 5, GTK 4) answer no name: their application does.
    if (name.empty()) {
        if (auto application = adopt(atspi_accessible_get_application(accessible, error.out()))) {
            name = take(atspi_accessible_get_toolkit_name(application.get(), error.out()));
            version = take(atspi_accessible_get_toolkit_version(application.get(), error.out()));
        }
    } else {
        version = take(atspi_accessible_get_toolkit_version(accessible, error.out()));
    }
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return {name, version};
}

std::optional<std::u16string> documentAddress(AtspiAccessible* window) {
    std::deque<std::pair<Accessible, int>> queue;
    queue.emplace_back(retain(window), 0);
    size_t visited = 0;
    while (!queue.empty() && visited++ < 300) {
        auto [node, depth] = queue.front();
        queue.pop_front();
        if (roleOf(node.get()) == ATSPI_ROLE_DOCUMENT_WEB) {
            auto document = adopt(atspi_accessible_get_document_iface(node.get()));
            if (!document) return std::nullopt;
            Error error;
            char attribute[] = "DocURL";
            std::string url = take(atspi_document_get_document_attribute_value(
                document.get(), attribute, error.out()));
            if (error || url.empty()) return std::nullopt;
            return fromUtf8(url);
        }
        if (depth < 8)
            for (auto& child : children(node.get()))
                queue.emplace_back(child, depth + 1);
    }
    return std::nullopt;
}

}  // namespace koravel::atspi
