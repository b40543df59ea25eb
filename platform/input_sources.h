#pragma once

// Keyboard input sources (layouts): the current one, the list, selection, and
// the notification of a change.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/subscription.h"

namespace koravel {

enum class InputSourceCategory {
    keyboard,   // a keyboard layout
    inputMode,  // an input method's mode
    palette,    // character palettes, emoji pickers
    other,
};

struct InputSource {
    std::string id;                      // stable identifier, unique in the list
    std::string name;                    // localized name, for diagnostics
    std::vector<std::string> languages;  // language tags, most important first; may be empty
    InputSourceCategory category = InputSourceCategory::keyboard;
    bool selectCapable = true;
    bool enabled = true;

    friend bool operator==(const InputSource&, const InputSource&) = default;
};

class InputSources {
  public:
    virtual ~InputSources() = default;

    // The keyboard input source now in use; absent when it cannot be told.
    virtual std::optional<InputSource> current() = 0;

    // Every input source in the platform's list order: only the enabled ones, or
    // also those installed but not enabled. Absent when the list cannot be read.
    // The caller filters by category and capability.
    virtual std::optional<std::vector<InputSource>> list(bool includeAllInstalled) = 0;

    // Asks for that source (matched by id) to become current. True when the
    // platform accepted the request, which does not prove that it took effect.
    virtual bool select(const InputSource& source) = 0;

    // Calls `changed` on the main thread whenever the current source changes,
    // whoever changed it, until the handle goes away.
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> changed) = 0;
};

}  // namespace koravel
