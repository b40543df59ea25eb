#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "platform/worker.h"

namespace koravel {

// One thread per job: jobs are rare (an update check every few hours) and
// must not hold up the main thread. The worker owns its threads: destroying
// it stops the jobs under way (through `stop`, and by cutting short the
// sleeps of `sleep`) and waits for them, so that no job outlives the services
// it was given.
class ThreadWorker : public Worker {
  public:
    // `stop` makes running jobs end early, e.g. cancels the network's
    // transfers; it is called once, when the worker is destroyed.
    explicit ThreadWorker(std::function<void()> stop = {});
    ~ThreadWorker() override;
    ThreadWorker(const ThreadWorker&) = delete;
    ThreadWorker& operator=(const ThreadWorker&) = delete;

    // Does nothing once the worker is being destroyed.
    void run(std::function<void()> job) override;

    // Sleeps on a job's thread for `seconds`, or until the worker stops.
    void sleep(double seconds);

  private:
    struct Job {
        std::thread thread;
        bool finished = false;
    };

    // Joins the threads of finished jobs; called with the mutex held.
    void reapFinished();

    std::function<void()> stop_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::list<Job> jobs_;
};

}  // namespace koravel
