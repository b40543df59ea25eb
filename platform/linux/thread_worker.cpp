#include "platform/linux/thread_worker.h"

#include <chrono>

namespace koravel {

ThreadWorker::ThreadWorker(std::function<void()> stop) : stop_(std::move(stop)) {}

ThreadWorker::~ThreadWorker() {
    std::list<Job> jobs;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    if (stop_) stop_();
    {
        // No job can start now; the list is ours.
        std::lock_guard lock(mutex_);
        jobs.swap(jobs_);
    }
    for (Job& job : jobs) {
        if (job.thread.joinable()) job.thread.join();
    }
}

void ThreadWorker::run(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    reapFinished();
    Job& entry = jobs_.emplace_back();
    entry.thread = std::thread([this, &entry, job = std::move(job)] {
        job();
        std::lock_guard lock(mutex_);
        entry.finished = true;
    });
}

void ThreadWorker::sleep(double seconds) {
    std::unique_lock lock(mutex_);
    stopped_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
}

void ThreadWorker::reapFinished() {
    for (auto job = jobs_.begin(); job != jobs_.end();) {
        if (job->finished) {
            if (job->thread.joinable()) job->thread.join();
            job = jobs_.erase(job);
        } else {
            ++job;
        }
    }
}

}  // namespace koravel
