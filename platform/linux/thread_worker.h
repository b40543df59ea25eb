#pragma once

#include "platform/worker.h"

namespace koravel {

// One detached thread per job: jobs are rare (an update check every few
// hours) and must not hold up the main thread.
class ThreadWorker : public Worker {
  public:
    void run(std::function<void()> job) override;
};

}  // namespace koravel
