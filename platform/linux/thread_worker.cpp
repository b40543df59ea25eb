#include "platform/linux/thread_worker.h"

#include <thread>

namespace koravel {

void ThreadWorker::run(std::function<void()> job) {
    std::thread(std::move(job)).detach();
}

}  // namespace koravel
