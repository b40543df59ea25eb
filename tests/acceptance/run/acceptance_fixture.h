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
#include "platform/sim/sim_acceptance_environment.h"
#include "platform/sim/sim_desktop.h"

namespace koravel::testing {

class AcceptanceFixture : public ::testing::Test {
  public:
    AcceptanceFixture();
    ~AcceptanceFixture() override;

    sim::SimDesktop desktop;
    Platform platform = desktop.platform();
    sim::SimAcceptanceEnvironment environment{desktop.clock};
    std::filesystem::path folder;
    // The simulated text editor the run opens its fixture with.
    sim::SimApplication& editor;
    std::unique_ptr<App> app;
    // The run startup made (owned by the controller).
    NativeAcceptance* run = nullptr;

    // Launches the controller over the defaults as they are now, through its
    // startup sequence with "--native-acceptance" (no target) or
    // "--compatibility-acceptance=" and the target; the run is made then and
    // starts 0.5 s later.
    void launch(std::optional<std::string> target = std::nullopt);
    // Lets virtual time pass until the run has finished (or `limit` seconds
    // passed), then one more second. Answers the virtual seconds since launch.
    double runAcceptance(double limit = 600);
    // Both in one.
    double launchAndRun(std::optional<std::string> target = std::nullopt) {
        launch(std::move(target));
        return runAcceptance();
    }

    std::vector<std::string> scenarios() const;
    std::vector<std::string> failures() const;
    // The report file's text; empty when it does not exist.
    std::string reportText() const;

  private:
    double launchedAt = 0;

  public:
    // The messages reported so far (standard error lines without "[Koravel] ").
    std::vector<std::string> reports() const;
    // The last of them; empty when there is none.
    std::string lastReport() const;
};

}  // namespace koravel::testing
