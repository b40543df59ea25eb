#pragma once

// The acceptance run's environment on the simulated desktop: the simulated
// text editor's path, the approved targets, a real folder for the fixture and
// the report (the simulated editor reads the fixture from disk), and a wall
// clock that moves with virtual time.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/acceptance_environment.h"
#include "platform/sim/sim_clock.h"

namespace koravel::sim {

class SimAcceptanceEnvironment final : public AcceptanceEnvironment {
  public:
    // Where a test launches the simulated editor (SimWorkspace::launch's path).
    static constexpr const char* kTextEditorPath = "/System/Applications/TextEdit.app";
    // The wall-clock time when the simulated desktop starts: 2026-10-20T12:00:00Z.
    static constexpr double kStartUnixTime = 1'792'497'600;

    explicit SimAcceptanceEnvironment(SimClock& clock) : clock_(clock) {}

    AcceptanceSettings configured{
        kTextEditorPath,
        {"com.apple.Safari", "com.google.Chrome", "com.apple.Notes"},
        "com.apple.Notes",
        "http://127.0.0.1:8766/",
    };
    // The folder next to the bundle; the system's temporary folder unless set.
    std::string folder;
    // Fault: every write fails with this reason.
    std::optional<std::string> writeFailure;
    // Every path written, in order.
    std::vector<std::string> written;

    AcceptanceSettings settings() override { return configured; }
    std::string reportFolder() override;
    std::optional<std::string> writeFileAtomically(const std::string& path,
                                                   std::string_view bytes) override;
    double unixTime() override;

  private:
    SimClock& clock_;
};

}  // namespace koravel::sim
