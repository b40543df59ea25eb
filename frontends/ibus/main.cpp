// koravel-ibus: the IBus engine "Русская и английская — Koravel". The IBus
// daemon starts it from the component file with --ibus; run by hand it
// registers the component itself.

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontends/ibus/engine_host.h"
#include "platform/linux/desktop/qt_main_queue.h"

int main(int argc, char** argv) {
    bool startedByDaemon = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ibus") == 0) {
            startedByDaemon = true;
        } else {
            std::fprintf(stderr, "usage: koravel-ibus [--ibus]\n");
            return 2;
        }
    }
    // ibus-daemon drops what its engines write; KORAVEL_IBUS_LOG names a file
    // that gets the engine's standard error instead.
    if (const char* log = std::getenv("KORAVEL_IBUS_LOG"); log && *log)
        if (!std::freopen(log, "a", stderr)) std::perror(log);
    QCoreApplication application(argc, argv);
    koravel::QtMainQueue queue;
    koravel::ibus::EngineHost host(queue, argc, argv);
    if (!host.start(startedByDaemon, argv[0])) {
        std::fprintf(stderr, "[Koravel] the IBus daemon cannot be reached\n");
        return 1;
    }
    return application.exec();
}
