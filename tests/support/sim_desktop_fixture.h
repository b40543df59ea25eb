#pragma once

// A test fixture with a simulated desktop whose frontmost application is an
// editor with one empty, focused text field, and a driver that types into it.
// Pipeline fixtures derive from it and start the application on
// desktop.platform().

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/sim_desktop.h"
#include "tests/support/desktop_driver.h"

namespace koravel::testing {

class SimDesktopFixture : public ::testing::Test {
  protected:
    sim::SimDesktop desktop;
    sim::SimApplication& editor = desktop.launchEditor();
    DesktopDriver user{desktop};

    // The editor's field (the one focused at the start).
    sim::SimTextElement& field() { return *editor.windows().front()->elements.front(); }

    // Puts text and a selection into the field, as if the user had typed and
    // selected it a while ago (accessibility readings have caught up).
    void givenField(std::u16string text, TextRange selection) {
        field().setText(std::move(text), selection);
        desktop.runFor(1.0);
    }
};

}  // namespace koravel::testing
