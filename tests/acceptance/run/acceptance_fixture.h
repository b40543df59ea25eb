#pragma once

// The real App and its acceptance run on the simulated desktop, with the
// simulated text editor running and a private folder for the fixture and the
// report. The run goes in virtual time.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/acceptance/native_acceptance.h"
#include "main/app/app.h"
#include "platform/sim/sim_desktop.h"

namespace koravel::testing {

class AcceptanceFixture : public ::testing::Test {
  protected:
    AcceptanceFixture();
    ~AcceptanceFixture() override;

    sim::SimDesktop desktop;
    Platform platform = desktop.platform();
    std::filesystem::path folder;
    // The simulated text editor the run opens its fixture with.
    sim::SimApplication& editor;
    std::unique_ptr<App> app;
    std::unique_ptr<NativeAcceptance> run;

    // Creates the controller over the defaults as they are now, wires the hot
    // keys as startup does and connects the keyboard monitor.
    void startApp();
    // Creates the run, starts it 0.5 s later and lets virtual time pass until
    // it has finished (or `limit` seconds passed). Answers the virtual seconds.
    double runAcceptance(std::optional<std::string> target = std::nullopt, double limit = 600);

    std::vector<std::string> scenarios() const;
    std::vector<std::string> failures() const;
    // The report file's text; empty when it does not exist.
    std::string reportText() const;
    // The messages reported so far (standard error lines without "[Koravel] ").
    std::vector<std::string> reports() const;
};

}  // namespace koravel::testing
