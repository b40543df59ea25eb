#pragma once

// What the built-in acceptance run needs of the platform beyond the desktop
// services: which text editor opens its fixture file, which running
// applications it may drive instead, where its files go, an atomic file
// write and the wall clock.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravel {

struct AcceptanceSettings {
    // The application that opens the fixture file of a run without target.
    std::string textEditorPath;
    // Bundle identifiers of the applications a run with a target may drive.
    std::vector<std::string> approvedTargets;
    // The approved target whose fixture is a note beginning with a prefix line.
    std::string notesTarget;
    // The address of the isolated fixture page the approved browsers show.
    std::string fixturePageAddress;
};

class AcceptanceEnvironment {
  public:
    virtual ~AcceptanceEnvironment() = default;

    virtual AcceptanceSettings settings() = 0;

    // The folder that holds the application bundle, or the executable when the
    // program does not run from a bundle. No trailing separator.
    virtual std::string reportFolder() = 0;

    // Replaces (or creates) the file at `path` with exactly `bytes`, so that a
    // reader sees either the old content or the new one. The reason, readable
    // by a person, when it fails; absent on success.
    virtual std::optional<std::string> writeFileAtomically(const std::string& path,
                                                           std::string_view bytes) = 0;

    // The wall-clock time: seconds since 1970-01-01T00:00:00Z.
    virtual double unixTime() = 0;
};

}  // namespace koravel
