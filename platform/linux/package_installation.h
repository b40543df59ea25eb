#pragma once

// Whether the system's package manager installed this program, and so brings
// its updates. The package lays out <prefix>/bin/koravel with a marker file
// beside its data (<prefix>/share/koravel/package-managed); a program inside a
// Koravel.app bundle updates itself, whatever lies around the bundle.

#include <filesystem>

namespace koravel {

// The marker, relative to the folder of the installed executable.
std::filesystem::path packageMarkerBeside(const std::filesystem::path& executable);

// True only for an executable outside a bundle with the package's marker
// beside it; false when the marker cannot be read.
bool installedByPackage(const std::filesystem::path& executable);

}  // namespace koravel
