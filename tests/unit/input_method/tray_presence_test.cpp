#include "frontends/input_method/tray_presence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koravel::input_method {
namespace {

TEST(TrayPresence, StandsAsideOnX11WhileTheTrayHoldsItsName) {
    struct Case {
        const char* name;
        const char* sessionType;
        // The owners the watch reports, in order ("" when the name has none).
        std::vector<std::string> owners;
        // What the front end is told, change by change.
        std::vector<bool> changes;
    };
    const std::vector<Case> cases = {
        {"the tray starts, then quits", "x11", {"", ":1.7", ""}, {true, false}},
        {"the tray already runs when the watch begins", "x11", {":1.7"}, {true}},
        {"no tray at all", "x11", {""}, {}},
        // A new instance may take the name straight from the old one.
        {"the name passes from one tray to the next", "x11", {":1.7", ":1.9", ""}, {true, false}},
        {"the tray comes back", "x11", {":1.7", "", ":1.9"}, {true, false, true}},
        // Without a session type the tray keeps its own watching (only a
        // Wayland session hands it over), so the input method is the one
        // that yields.
        {"an unknown session type counts as X11", "", {":1.7"}, {true}},
        {"on Wayland the tray stands aside instead", "wayland", {":1.7", ""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bool> told;
        TrayPresence presence(c.sessionType, [&](bool aside) { told.push_back(aside); });
        EXPECT_EQ(presence.watched(), std::string(c.sessionType) != "wayland");
        for (const std::string& owner : c.owners)
            presence.ownerChanged(owner);
        EXPECT_EQ(told, c.changes);
        EXPECT_EQ(presence.standsAside(), !c.changes.empty() && c.changes.back());
    }
}

}  // namespace
}  // namespace koravel::input_method
