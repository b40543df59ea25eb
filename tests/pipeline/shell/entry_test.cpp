#include "main/app/entry.h"

#include <stdexcept>

#include "main/app/app.h"
#include "main/updater/update_error.h"
#include "tests/pipeline/shell/shell_fixture.h"

namespace koravel::testing {
namespace {

// The session's claim as the simulated workspace answers it: another copy is
// a running application with that identifier and another process.
bool claimOver(sim::SimDesktop& desktop, const std::string& bundle, bool showOther, int& shown) {
    for (const RunningApplication& running : desktop.workspace.runningApplications(bundle)) {
        if (running.pid == desktop.process.ownPid) continue;
        if (showOther) ++shown;
        return false;
    }
    return true;
}

// The entry over the simulated workspace; the application it runs is the
// real App launched on the simulated desktop.
class EntryTest : public ShellTest {
  protected:
    std::vector<std::vector<std::string>> installs;
    std::exception_ptr installFailure;
    int applicationsRun = 0;
    // The other copies asked to show their window.
    int shown = 0;

    EntryServices services() {
        EntryServices result;
        result.installUpdate = [this](const std::vector<std::string>& arguments) {
            installs.push_back(arguments);
            if (installFailure) std::rethrow_exception(installFailure);
        };
        result.mainBundleIdentifier = [this] { return desktop.workspace.mainBundleIdentifier(); };
        result.claimSession = [this](const std::string& bundle, bool showOther) {
            return claimOver(desktop, bundle, showOther, shown);
        };
        result.writeErrorLine = [this](std::string_view line) {
            desktop.process.writeErrorLine(line);
        };
        result.runApplication = [this] {
            ++applicationsRun;
            make().start();
            return 0;
        };
        return result;
    }

    int run(std::vector<std::string> arguments) {
        EntryServices entry = services();
        return runEntry(arguments, entry);
    }
};

TEST_F(EntryTest, InstallerModeOnlyAsElementOne) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool installer;
    };
    const std::vector<Case> cases = {
        {"plain", {"/bin/Koravel"}, false},
        {"background", {"/bin/Koravel", "--background"}, false},
        {"installer",
         {"/bin/Koravel", "--install-update", "42", "/A/Koravel.app", "1.2.4", "manual"},
         true},
        {"switch later", {"/bin/Koravel", "--background", "--install-update"}, false},
        {"other case", {"/bin/Koravel", "--Install-Update"}, false},
        {"longer", {"/bin/Koravel", "--install-update=1"}, false},
        {"as element 0", {"--install-update"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isInstallerMode(c.arguments), c.installer);
    }
}

TEST_F(EntryTest, InstallerExitsWithItsOutcome) {
    // The application is running too: the installer makes no instance check.
    const std::vector<std::string> arguments = {
        "/w/installer", "--install-update", "4242", "/Applications/Koravel.app", "1.2.4", "login"};
    EXPECT_EQ(run(arguments), 0);
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0], arguments);

    struct Case {
        std::exception_ptr error;
        const char* line;
    };
    const std::vector<Case> failures = {
        {std::make_exception_ptr(UpdateError::invalid()),
         "[Koravel] Update install failed: invalid"},
        {std::make_exception_ptr(UpdateError::commandFailed()),
         "[Koravel] Update install failed: commandFailed"},
        {std::make_exception_ptr(std::runtime_error("No such file or directory")),
         "[Koravel] Update install failed: No such file or directory"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.line);
        installFailure = c.error;
        desktop.process.errorLines.clear();
        EXPECT_EQ(run(arguments), 1);
        EXPECT_EQ(desktop.process.errorLines, std::vector<std::string>{c.line});
    }
    EXPECT_EQ(applicationsRun, 0);
    EXPECT_EQ(desktop.ui.statusItem(), nullptr);
}

TEST_F(EntryTest, SecondCopyShowsTheFirstAndExitsBeforeMakingAStatusItem) {
    // This copy (pid 4242) is listed; another one is started after it.
    desktop.workspace.addRunning(RunningApplication{7001, "local.ardel.Koravel", "Koravel",
                                                    "/Applications/Koravel.app",
                                                    ActivationPolicy::accessory});
    struct Case {
        std::vector<std::string> arguments;
        int shown;
    } cases[] = {
        {{"/Applications/Koravel.app/Contents/MacOS/Koravel"}, 1},
        {{"/Applications/Koravel.app/Contents/MacOS/Koravel", "--background"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        shown = 0;
        EXPECT_EQ(run(c.arguments), 0);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(applicationsRun, 0);
        EXPECT_EQ(desktop.ui.statusItem(), nullptr);
        EXPECT_TRUE(desktop.process.errorLines.empty()) << "nothing is printed";
    }
}

TEST_F(EntryTest, OnlyCopyRunsTheApplication) {
    // Its own entry in the list does not count.
    EXPECT_EQ(run({"/Applications/Koravel.app/Contents/MacOS/Koravel"}), 0);
    EXPECT_EQ(applicationsRun, 1);
    EXPECT_NE(desktop.ui.statusItem(), nullptr);
}

TEST_F(EntryTest, WithoutBundleTheDefaultIdentifierIsChecked) {
    struct Case {
        const char* name;
        std::optional<std::string> bundle;
        std::string otherCopy;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"no bundle, default running", std::nullopt, "local.ardel.Koravel", false},
        {"no bundle, unrelated running", std::nullopt, "org.example.Koravel", true},
        {"own bundle running elsewhere", "org.example.Koravel", "org.example.Koravel", false},
        {"own bundle, default running", "org.example.Koravel", "local.ardel.Koravel", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimDesktop fresh;
        fresh.workspace.bundleIdentifier = c.bundle;
        fresh.workspace.addRunning(RunningApplication{9000, c.otherCopy, "Koravel", std::nullopt,
                                                      ActivationPolicy::accessory});
        int runs = 0;
        EntryServices entry;
        entry.installUpdate = [](const std::vector<std::string>&) {};
        entry.mainBundleIdentifier = [&] { return fresh.workspace.mainBundleIdentifier(); };
        int shownThere = 0;
        entry.claimSession = [&](const std::string& bundle, bool showOther) {
            return claimOver(fresh, bundle, showOther, shownThere);
        };
        entry.writeErrorLine = [](std::string_view) {};
        entry.runApplication = [&] { return ++runs, 0; };
        EXPECT_EQ(runEntry({"/tmp/koravel"}, entry), 0);
        EXPECT_EQ(runs, c.runs ? 1 : 0);
    }
}

}  // namespace
}  // namespace koravel::testing
