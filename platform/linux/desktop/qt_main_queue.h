#pragma once

// The main queue over the Qt event loop. Debian's Qt uses the GLib event
// dispatcher, so libatspi's D-Bus traffic is served by the same loop.

#include <QObject>
#include <memory>

#include "platform/main_queue.h"

namespace koravel {

class QtMainQueue final : public MainQueue {
  public:
    // Needs a QCoreApplication; the queue belongs to the thread that makes it.
    QtMainQueue();
    ~QtMainQueue() override;

    void post(std::function<void()> work) override;
    void postAfter(double seconds, std::function<void()> work) override;
    [[nodiscard]] Subscription repeating(double interval, std::function<void()> tick) override;
    double uptime() const override;
    void sleep(double seconds) override;

  private:
    // Lives on the main thread; queued work runs in its context and is dropped
    // with it.
    std::unique_ptr<QObject> context_;
};

}  // namespace koravel
