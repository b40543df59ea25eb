#include "frontends/fcitx5/module_host.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>

namespace koravel::fcitx5 {

ModuleHost::ModuleHost(const ModuleServices& services, MainQueue& queue)
    : services_(services),
      queue_(queue),
      process_(0, nullptr),
      frontEnd_(services.focus, queue),
      folder_(JsonDefaultsStore::userFolder()) {
    makeCore();
    watchSettings(services.coreLoop);
}

void ModuleHost::makeCore() {
    // The old core lets go of the keys and hot keys before the new one takes
    // them.
    services_.keys.stop();
    core_.reset();
    core_ = std::make_unique<input_method::CorrectionCore>(
        input_method::CoreServices{frontEnd_, services_.keys, services_.inputSources,
                                   services_.hotKeys, queue_, spellChecker_, process_,
                                   services_.published},
        folder_);
}

void ModuleHost::watchSettings(fcitx::EventLoop& loop) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    inotify_ = fcitx::UnixFD::own(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_.isValid() ||
        inotify_add_watch(inotify_.fd(), folder_.c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_CREATE) < 0)
        return;
    settingsWatch_ = loop.addIOEvent(inotify_.fd(), fcitx::IOEventFlag::In,
                                     [this](fcitx::EventSourceIO*, int fd, fcitx::IOEventFlags) {
                                         std::array<char, 4096> events;
                                         while (::read(fd, events.data(), events.size()) > 0) {
                                         }
                                         if (core_->settingsChanged()) makeCore();
                                         return true;
                                     });
}

CoreThread::Resident makeModuleHost(const ModuleServices& services, MainQueue& queue) {
    return std::make_shared<ModuleHost>(services, queue);
}

}  // namespace koravel::fcitx5
