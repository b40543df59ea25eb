#include "app/desktop_application.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>

#include "app/linux_entry.h"
#include "app/process_environment.h"
#include "app/settings_view_adapter.h"
#include "app/unavailable_services.h"
#include "main/acceptance/native_acceptance.h"
#include "main/app/app.h"
#include "main/updater/installer.h"
#include "main/updater/mac_updater.h"
#include "platform/linux/curl_network.h"
#include "platform/linux/desktop/qt_main_queue.h"
#include "platform/linux/desktop/x11_connection.h"
#include "platform/linux/desktop/x11_hot_keys.h"
#include "platform/linux/desktop/x11_keyboard_events.h"
#include "platform/linux/desktop/xkb_input_sources.h"
#include "platform/linux/hunspell_spell_checker.h"
#include "platform/linux/json_defaults_store.h"
#include "platform/linux/linux_acceptance_environment.h"
#include "platform/linux/thread_worker.h"
#include "ui/qt/qt_user_interface.h"

namespace koravel {

int runDesktopApplication(int& argc, char** argv, LinuxUpdaterSystem& updater) {
    const std::vector<std::string> arguments(argv, argv + argc);
    QApplication qt(argc, argv);
    QtMainQueue queue;
    std::unique_ptr<x11::MainConnection> connection = x11::MainConnection::open();
    if (!connection) {
        writeStandardErrorLine("[Koravel] No X display: the program needs an X11 session");
        return 1;
    }

    ProcessListWorkspace workspace(updater.processes, ownBundleIdentifier(updater.processes));
    X11KeyboardEvents keyboard(
        *connection, [] { return false; },
        [&workspace]() -> std::optional<int32_t> {
            std::optional<RunningApplication> front = workspace.frontmostApplication();
            if (!front) return std::nullopt;
            return front->pid;
        });
    XkbInputSources inputSources(*connection);
    X11HotKeys hotKeys(*connection);
    UnavailableAccessibility accessibility;
    UnavailableLoginItems loginItems;
    ui::QtUserInterface userInterface([&queue](SettingsModel& model) {
        return std::make_unique<SettingsViewAdapter>(model, queue);
    });
    PosixProcessEnvironment process(arguments);
    JsonDefaultsStore defaults;
    HunspellSpellChecker spellChecker;
    Platform platform{queue,   keyboard,  accessibility, inputSources,
                      hotKeys, workspace, loginItems,    userInterface,
                      process, defaults,  spellChecker};

    CurlNetwork network;
    ThreadWorker worker;
    LinuxAcceptanceEnvironment acceptanceEnvironment;
    auto app = std::make_unique<App>(platform);
    app->hooks.makeAcceptance = nativeAcceptanceHook(acceptanceEnvironment);
    app->hooks.makeUpdater = [&] {
        return MacUpdater::create({queue, userInterface, workspace, loginItems, defaults, network,
                                   worker, updater.files, updater.processes, [](double seconds) {
                                       std::this_thread::sleep_for(
                                           std::chrono::duration<double>(seconds));
                                   }});
    };
    app->hooks.finishUpdate = [&](const std::vector<std::string>& startArguments,
                                  const std::string& bundleID) {
        UpdaterSystem system = updater.system(&loginItems);
        finishMacUpdate(startArguments, bundleID, system);
    };
    // Startup runs once the loop is up, as the platform reports a finished launch.
    QTimer::singleShot(0, &qt, [&app] { app->applicationDidFinishLaunching(); });
    const int status = QApplication::exec();
    app.reset();
    return status;
}

}  // namespace koravel
