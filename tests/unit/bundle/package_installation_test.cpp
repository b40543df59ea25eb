// Which installations leave their updates to the system's package manager:
// those laid out as the package lays them out, never a bundle.

#include "platform/linux/package_installation.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/unit/updater/updater_test_support.h"

namespace koravel {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x\n";
}

TEST(PackageInstallation, OnlyAProgramWithThePackagesMarkerBesideIt) {
    struct Case {
        const char* name;
        std::vector<const char*> files;  // laid out under the folder
        std::vector<const char*> folders;
        const char* executable;
        bool byPackage;
    };
    const Case cases[] = {
        {"package layout",
         {"usr/bin/koravel", "usr/share/koravel/package-managed"},
         {},
         "usr/bin/koravel",
         true},
        {"installed from source, no marker",
         {"usr/local/bin/koravel"},
         {},
         "usr/local/bin/koravel",
         false},
        {"marker of another prefix",
         {"usr/local/bin/koravel", "usr/share/koravel/package-managed"},
         {},
         "usr/local/bin/koravel",
         false},
        {"a folder where the marker belongs",
         {"usr/bin/koravel"},
         {"usr/share/koravel/package-managed"},
         "usr/bin/koravel",
         false},
        // The user's bundle updates itself even with a marker laid beside it.
        {"bundle",
         {"Koravel.app/Contents/bin/Koravel", "Koravel.app/Contents/Info.json",
          "Koravel.app/Contents/share/koravel/package-managed"},
         {},
         "Koravel.app/Contents/bin/Koravel",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder root;
        for (const char* file : c.files)
            touch(root.path() / file);
        for (const char* folder : c.folders)
            fs::create_directories(root.path() / folder);
        EXPECT_EQ(installedByPackage(root.path() / c.executable), c.byPackage);
    }
    EXPECT_FALSE(installedByPackage(""));
}

TEST(PackageInstallation, MarkerLiesBesideTheProgramsData) {
    EXPECT_EQ(packageMarkerBeside("/usr/bin/koravel"), "/usr/share/koravel/package-managed");
}

}  // namespace
}  // namespace koravel
