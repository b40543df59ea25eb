#pragma once

// The application shell on the simulated desktop: an editor in front, the
// real App launched through its startup sequence, and a recording stand-in for
// the acceptance run.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/app/app.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/desktop_driver.h"

namespace koravel::testing {

// Records how startup made and started the acceptance run.
struct AcceptanceLog {
    std::vector<std::optional<std::string>> made;  // the target of each run made
    int started = 0;
};

class RecordingAcceptance final : public AcceptanceRun {
  public:
    explicit RecordingAcceptance(AcceptanceLog& log) : log_(log) {}
    void start() override { ++log_.started; }

  private:
    AcceptanceLog& log_;
};

class ShellTest : public ::testing::Test {
  protected:
    sim::SimDesktop desktop;
    Platform platform = desktop.platform();
    sim::SimApplication& editor = desktop.launchEditor();
    DesktopDriver user{desktop};
    std::unique_ptr<App> app;
    AcceptanceLog acceptance;
    // The update hand-shake calls: the arguments and the bundle identifier, and
    // how many lines standard error held at that moment.
    struct FinishCall {
        std::vector<std::string> arguments;
        std::string bundleID;
        size_t errorLinesBefore;
    };
    std::vector<FinishCall> finishCalls;

    // The controller over the defaults as they are now, with recording hooks.
    App& make() {
        app = std::make_unique<App>(platform);
        app->shell().hooks().makeAcceptance = [this](Shell&, std::optional<std::string> target) {
            acceptance.made.push_back(target);
            return std::make_shared<RecordingAcceptance>(acceptance);
        };
        app->shell().hooks().finishUpdate = [this](const std::vector<std::string>& arguments,
                                                   const std::string& bundleID) {
            finishCalls.push_back({arguments, bundleID, desktop.process.errorLines.size()});
        };
        return *app;
    }

    // Launches with these arguments after element 0.
    App& launch(std::vector<std::string> arguments = {}) {
        desktop.runUntilIdle();  // the desktop's own notifications so far
        desktop.process.args.resize(1);
        for (auto& argument : arguments)
            desktop.process.args.push_back(std::move(argument));
        make().start();
        desktop.runUntilIdle();
        return *app;
    }

    sim::SimStatusItem& status() {
        sim::SimStatusItem* item = desktop.ui.statusItem();
        EXPECT_NE(item, nullptr);
        return *item;
    }
    sim::SimMenu& menu() {
        sim::SimMenu* found = status().simMenu();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    sim::SimMenuItem& row(const std::string& title) {
        sim::SimMenuItem* found = menu().find(title);
        EXPECT_NE(found, nullptr) << title;
        return *found;
    }

    // Row 1, whose title is the latest message.
    sim::SimMenuItem& infoRow() { return *menu().items().front(); }

    // The "[Koravel] " messages, without the prefix.
    std::vector<std::string> reports() const {
        std::vector<std::string> result;
        for (const std::string& line : desktop.process.errorLines) {
            if (line.starts_with("[Koravel] ")) result.push_back(line.substr(10));
        }
        return result;
    }
    std::string lastReport() const {
        auto all = reports();
        return all.empty() ? std::string() : all.back();
    }
};

}  // namespace koravel::testing
