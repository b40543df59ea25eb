#include "frontends/ibus/engine_host.h"

#include <QCoreApplication>

namespace koravel::ibus {

EngineHost::EngineHost(MainQueue& queue)
    : queue_(queue),
      focus_(
          [this](uint64_t serial, int64_t offset, int64_t length, std::string commit) {
              service_->invoke([this, serial, offset, length, commit = std::move(commit)] {
                  service_->edit(serial, offset, length, commit);
              });
          },
          [&queue] { return queue.uptime(); }),
      layouts_(queue,
               [this](const Language& language) {
                   service_->invoke([this, language] { service_->showLayout(language); });
               }),
      keys_(queue, [this] { return focus_.password(); }),
      hotKeys_(queue),
      frontEnd_(focus_, queue) {
    std::weak_ptr<int> alive = alive_;
    service_ = std::make_unique<IbusService>(
        IbusService::Parts{focus_, layouts_, keys_, hotKeys_},
        [this, alive, &queue](uint64_t serial, const std::string& client) {
            queue.post([this, alive, serial, client] {
                if (alive.lock()) identify(serial, client);
            });
        },
        [&queue] { queue.post([] { QCoreApplication::quit(); }); });
}

EngineHost::~EngineHost() {
    alive_.reset();
    service_.reset();
}

bool EngineHost::start(bool startedByDaemon, const std::string& executable) {
    return service_->start(startedByDaemon, executable);
}

void EngineHost::identify(uint64_t serial, const std::string&) {
    if (serial != focus_.serial()) return;
    focus_.setApplication(FieldApplication{0, std::string()}, input_method::TextUnit::codePoints);
}

}  // namespace koravel::ibus
