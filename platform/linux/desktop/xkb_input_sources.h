#pragma once

// Input sources as XKB groups: one source per layout of _XKB_RULES_NAMES, in
// group order, with its language from the layout name; selection locks the
// group.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_sources.h"
#include "platform/linux/desktop/x11_connection.h"

namespace koravel {

// The language of an XKB layout name ("us" → "en", "ru" → "ru", "de(nodeadkeys)"
// → "de"); absent for layouts the table lacks.
std::optional<std::string> languageOfLayout(const std::string& layout);

// The layouts of a comma-separated _XKB_RULES_NAMES list with their variants:
// ("us,ru", ",phonetic") → {"us", "ru(phonetic)"}.
std::vector<std::string> splitLayouts(const std::string& layouts, const std::string& variants);

// How long a selection waits before it re-reads the group: desktops that keep
// their own group (GNOME's mutter, Cinnamon) lock it back a moment after another
// client changed it. 0 elsewhere.
double relockSettleSeconds(std::string_view currentDesktop);

class XkbInputSources final : public InputSources {
  public:
    explicit XkbInputSources(x11::MainConnection& connection, double settleSeconds = 0);
    ~XkbInputSources() override;

    std::optional<InputSource> current() override;
    std::optional<std::vector<InputSource>> list(bool includeAllInstalled) override;
    bool select(const InputSource& source) override;
    [[nodiscard]] Subscription observeChanges(std::function<void()> changed) override;

  private:
    void reloadNames();
    std::optional<int> lockedGroup();
    void onEvent(const XEvent& event);

    x11::MainConnection& connection_;
    double settleSeconds_;
    uint64_t handler_ = 0;
    std::vector<InputSource> sources_;  // index = group
    std::optional<int> lastGroup_;
    std::map<uint64_t, std::function<void()>> observers_;
    uint64_t nextObserver_ = 1;
};

}  // namespace koravel
