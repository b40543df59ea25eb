// The whole product on a real desktop: the bundle's executable, started in the
// private session with --native-acceptance, opens its fixture in the text
// editor, drives it with real X11 key events through its own monitor,
// controller, AT-SPI and XKB, and reports. Every row that a run without a
// target records must be there, in order, and pass.

// clang-format off
// gtest before Xlib, whose macro None breaks it.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
// clang-format on
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/desktop_session.h"
#include "tests/support/acceptance_rows.h"

namespace koravel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double runTimeoutSeconds() {
    const char* value = std::getenv("KORAVEL_ACCEPTANCE_TIMEOUT");
    return value ? std::atof(value) : 300;
}

// The last lines of a program's output, for failure messages.
std::string tail(const std::string& text, size_t lines = 15) {
    std::vector<std::string> kept;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        kept.push_back(line);
        if (kept.size() > lines) kept.erase(kept.begin());
    }
    std::string out;
    for (const auto& line : kept)
        out += line + "\n";
    return out;
}

// The processes whose parent is `pid` (the editor the run opened).
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string content((std::istreambuf_iterator<char>(stat)), {});
        // pid (comm) state ppid …; comm may hold spaces and parentheses.
        size_t close = content.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(content.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == pid) children.push_back(std::atoi(name.c_str()));
    }
    return children;
}

// True once the process is gone or a zombie (it is our child: nobody reaps it
// before the session stops it).
bool hasExited(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), {});
    size_t close = content.rfind(')');
    return close == std::string::npos || content.compare(close + 1, 3, " Z ") == 0;
}

// Waits until an XEmbed tray owns the tray selection of screen 0.
bool trayRunning(double seconds) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    bool owned = false;
    while (!(owned = XGetSelectionOwner(display, selection) != None) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    XCloseDisplay(display);
    return owned;
}

TEST(NativeAcceptanceOnDesktop, EveryExpectedRowPassesInTheTextEditor) {
#ifndef KORAVEL_BUNDLE
    GTEST_SKIP() << "the koravel executable is not part of this build (it needs the X11 desktop "
                    "backend and the Qt interface), so there is no Koravel.app to run";
#else
    const fs::path builtBundle = KORAVEL_BUNDLE;
    if (!fs::exists(builtBundle / "Contents/bin/Koravel"))
        GTEST_SKIP() << "no bundle at " << builtBundle << " (build the koravel-bundle target)";
    KORAVEL_REQUIRE_DESKTOP(session);

    ASSERT_GT(session->spawn({"trayer", "--SetDockType", "true", "--edge", "top", "--align",
                              "right", "--widthtype", "request", "--height", "24"}),
              0);
    ASSERT_TRUE(trayRunning(10)) << "trayer did not take the tray selection";

    // A private copy of the bundle: its report and fixture land beside it, in
    // the session's folder, and not in the build tree.
    const fs::path folder = session->home().parent_path() / "apps";
    fs::create_directories(folder);
    fs::copy(builtBundle, folder / "Koravel.app", fs::copy_options::recursive);
    // Its own bundle identifier: one copy runs per identifier on the machine,
    // and other tests run stand-in bundles of the product's identifier.
    const fs::path info = folder / "Koravel.app/Contents/Info.json";
    nlohmann::json described = nlohmann::json::parse(testing::readFile(info).value_or("{}"));
    described["CFBundleIdentifier"] =
        "local.ardel.Koravel.desktop-test-" + std::to_string(::getpid());
    std::ofstream(info, std::ios::trunc) << described.dump(2) << "\n";
    const fs::path executable = folder / "Koravel.app/Contents/bin/Koravel";
    const fs::path report = folder / "native-acceptance.json";
    const fs::path log = folder / "koravel.log";

    const pid_t koravel =
        session->spawn({"/bin/sh", "-c", "exec \"$0\" --native-acceptance 2>\"$1\"",
                        executable.string(), log.string()});
    ASSERT_GT(koravel, 0);
    auto logText = [&] { return testing::readFile(log).value_or(""); };
    auto summarised = [&] {
        return logText().find("[Koravel] Тест завершён: ") != std::string::npos;
    };
    const double timeout = runTimeoutSeconds();
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeout);
    bool exited = false;
    // Without accessibility the run cannot type anything: stop at once.
    auto withoutAccessibility = [&] {
        return logText().find("accessibility=false") != std::string::npos;
    };
    while (!summarised() && !withoutAccessibility() && Clock::now() < deadline && !exited) {
        exited = hasExited(koravel);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string output = logText();
    // The report is written just before the summary line.
    const auto grace = Clock::now() + std::chrono::seconds(5);
    while (summarised() && !fs::exists(report) && Clock::now() < grace)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool done = summarised() && fs::exists(report);
    for (pid_t child : childrenOf(koravel))
        session->stop(child);
    session->stop(koravel);

    // The session enables the accessibility bus: a Koravel that cannot use it
    // is broken, not a reason to skip.
    ASSERT_FALSE(withoutAccessibility())
        << "koravel started with accessibility=false although the session's accessibility bus "
           "is enabled, so the run could not type into the editor. Its output:\n"
        << tail(output);
    ASSERT_TRUE(done) << (exited ? "koravel exited"
                                 : "no report after " + std::to_string(timeout) + " s")
                      << " before the acceptance run finished (expected " << report
                      << " and the \"Тест завершён\" line). Its output:\n"
                      << tail(output);

    nlohmann::json parsed = nlohmann::json::parse(testing::readFile(report).value_or(""), nullptr,
                                                  /*allow_exceptions=*/false);
    ASSERT_TRUE(parsed.is_object() && parsed.contains("results") && parsed["results"].is_array())
        << "the report is not the expected JSON object:\n"
        << testing::readFile(report).value_or("");
    EXPECT_EQ(parsed.value("accessibility", false), true);
    EXPECT_EQ(parsed.value("postEventAccess", false), true);

    std::vector<std::string> scenarios;
    std::ostringstream failures;
    int passed = 0;
    for (const auto& row : parsed["results"]) {
        const std::string name = row.value("scenario", "");
        scenarios.push_back(name);
        if (row.value("passed", false))
            ++passed;
        else
            failures << "\n  " << name << ": " << row.value("detail", "");
    }
    EXPECT_EQ(scenarios, testing::expectedAcceptanceRows())
        << "the run did not record the expected rows";
    EXPECT_EQ(passed, int(scenarios.size())) << "failed rows:" << failures.str();
    EXPECT_NE(output.find("[Koravel] Тест завершён: " + std::to_string(passed) + "/" +
                          std::to_string(scenarios.size())),
              std::string::npos)
        << "the summary line does not match the report";
#endif
}

#ifdef KORAVEL_SOURCE_DIR
// scripts/run --session-only brings up the private desktop and stops it: no
// process it started (nor one they started, such as the accessibility bus's
// own daemon) is left, and its folder is gone.
TEST(RunScript, SessionOnlyStopsEverythingItStarted) {
    FILE* pipe = ::popen(KORAVEL_SOURCE_DIR "/scripts/run --session-only 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    std::vector<std::string> started;
    std::vector<pid_t> pids;
    std::string folder;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, word;
        pid_t pid = 0;
        if (words >> name >> word >> pid && word == "pid") {
            started.push_back(name);
            pids.push_back(pid);
        }
        if (size_t at = line.find(", files "); at != std::string::npos)
            folder = line.substr(at + 8);
    }
    EXPECT_EQ(started, (std::vector<std::string>{"xvfb", "dbus", "a11y-bus", "registryd", "openbox",
                                                 "trayer", "mousepad"}))
        << output;
    ASSERT_FALSE(folder.empty()) << output;
    EXPECT_FALSE(fs::exists(folder));
    for (pid_t pid : pids)
        EXPECT_TRUE(hasExited(pid)) << "pid " << pid << " still runs";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::ifstream in(entry.path() / "cmdline");
        std::string command((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(command.find(folder), std::string::npos)
            << "left running: " << entry.path().filename() << " " << command;
    }
}
#endif

}  // namespace
}  // namespace koravel
