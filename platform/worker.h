#pragma once

#include <functional>

namespace koravel {

// Runs blocking jobs (network reads, file staging) away from the main thread.
// A job reports back by posting to the main queue itself.
class Worker {
  public:
    virtual ~Worker() = default;
    virtual void run(std::function<void()> job) = 0;
};

}  // namespace koravel
