#include "app/desktop_application.h"

#include <QApplication>
#include <QTimer>
#include <memory>

#include "app/linux_entry.h"
#include "app/settings_view_adapter.h"
#include "main/acceptance/native_acceptance.h"
#include "main/app/app.h"
#include "main/updater/installer.h"
#include "main/updater/updater.h"
#include "platform/linux/desktop/linux_platform.h"
#include "platform/linux/desktop/session_instance.h"
#include "platform/linux/helper_network.h"
#include "platform/linux/linux_acceptance_environment.h"
#include "platform/linux/linux_process_environment.h"
#include "platform/linux/package_installation.h"
#include "platform/linux/thread_worker.h"
#include "ui/qt/qt_user_interface.h"

namespace koravel {

int runDesktopApplication(int& argc, char** argv, LinuxUpdaterSystem& updater,
                          SessionInstance* instance) {
    QApplication qt(argc, argv);
    // The X11, AT-SPI, XKB and XDG services, with the Qt user interface.
    std::unique_ptr<LinuxDesktop> desktop = LinuxDesktop::create(argc, argv);
    if (!desktop) return 1;
    MainQueue& queue = desktop->mainQueue();
    ui::QtUserInterface userInterface([&queue](SettingsModel& model) {
        return std::make_unique<SettingsViewAdapter>(model, queue);
    });
    Platform platform = desktop->platform(userInterface);
    Workspace& workspace = platform.workspace;
    LoginItems& loginItems = platform.loginItems;
    DefaultsStore& defaults = platform.defaults;

    // The updater's requests run in koravel-fetch, beside the executable.
    const std::optional<std::string> executable = updater.processes.executablePath();
    const std::string folder = executable ? executable->substr(0, executable->rfind('/') + 1) : "";
    HelperNetwork network(folder + "koravel-fetch");
    // Quitting stops the updater's transfers and staging and waits for them,
    // before the services they use go.
    ThreadWorker worker([&network] { network.cancel(); });
    LinuxAcceptanceEnvironment acceptanceEnvironment;
    auto app = std::make_unique<App>(platform);
    ShellHooks& hooks = app->shell().hooks();
    hooks.makeAcceptance = nativeAcceptanceHook(acceptanceEnvironment);
    hooks.updatesFromPackages = executable && installedByPackage(*executable);
    if (hooks.updatesFromPackages)
        writeStandardErrorLine("[Koravel] Updates come with the system's packages");
    hooks.makeUpdater = [&] {
        return Updater::create({queue, userInterface, workspace, loginItems, defaults, network,
                                worker, updater.files, updater.processes,
                                [&worker](double seconds) { worker.sleep(seconds); }});
    };
    hooks.finishUpdate = [&](const std::vector<std::string>& startArguments,
                             const std::string& bundleID) {
        UpdaterSystem system = updater.system(&loginItems);
        finishUpdate(startArguments, bundleID, system);
    };
    // Startup runs once the loop is up, as the platform reports a finished launch.
    QTimer::singleShot(0, &qt, [&app, &desktop, instance] {
        app->start();
        if (std::optional<std::string> aside = desktop->settingsMovedAside()) {
            app->shell().tellUser("Файл настроек был повреждён и отложен: " + *aside +
                                  ". Настройки начаты заново.");
        }
        // Started again, the program shows its window.
        if (instance) instance->setActivated([&app] { app->shell().reopen(false); });
    });
    const int status = QApplication::exec();
    if (instance) instance->setActivated({});
    app.reset();
    return status;
}

}  // namespace koravel
