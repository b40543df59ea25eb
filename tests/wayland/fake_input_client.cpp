// Types into the compositor through KWin's org_kde_kwin_fake_input protocol,
// for the Wayland desktop tests. KWin grants the protocol only to a client
// whose desktop file (found by its executable's path) lists it in
// X-KDE-Wayland-Interfaces.
//
// Commands, one per line on standard input:
//   key CODE 1|0      presses or releases the evdev key CODE
//   sync              answers "ok" on standard output once the compositor has
//                     handled everything sent before
// It answers "ready" once bound, and exits at the end of its input or when the
// compositor goes away.

#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "fake-input-client-protocol.h"

namespace {

struct Globals {
    org_kde_kwin_fake_input* fakeInput = nullptr;
};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        globals->fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener{global, globalRemove};

struct DisplayDeleter {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryDeleter {
    void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};
struct FakeInputDeleter {
    void operator()(org_kde_kwin_fake_input* fakeInput) const {
        org_kde_kwin_fake_input_destroy(fakeInput);
    }
};

}  // namespace

int main() {
    std::unique_ptr<wl_display, DisplayDeleter> display(wl_display_connect(nullptr));
    if (!display) {
        std::fprintf(stderr, "fake-input: no Wayland display\n");
        return 1;
    }
    Globals globals;
    std::unique_ptr<wl_registry, RegistryDeleter> registry(wl_display_get_registry(display.get()));
    wl_registry_add_listener(registry.get(), &registryListener, &globals);
    if (wl_display_roundtrip(display.get()) < 0 || !globals.fakeInput) {
        std::fprintf(stderr, "fake-input: the compositor offers no org_kde_kwin_fake_input v4\n");
        return 1;
    }
    std::unique_ptr<org_kde_kwin_fake_input, FakeInputDeleter> fakeInput(globals.fakeInput);
    org_kde_kwin_fake_input_authenticate(fakeInput.get(), "Koravel tests", "typing in tests");
    if (wl_display_roundtrip(display.get()) < 0) return 1;
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "key") {
            uint32_t code = 0, pressed = 0;
            if (!(words >> code >> pressed)) {
                std::fprintf(stderr, "fake-input: bad command: %s\n", line.c_str());
                return 2;
            }
            org_kde_kwin_fake_input_keyboard_key(
                fakeInput.get(), code,
                pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
            if (wl_display_flush(display.get()) < 0) return 1;
        } else if (command == "sync") {
            if (wl_display_roundtrip(display.get()) < 0) return 1;
            std::cout << "ok" << std::endl;
        } else if (!command.empty()) {
            std::fprintf(stderr, "fake-input: unknown command: %s\n", line.c_str());
            return 2;
        }
    }
    return 0;
}
