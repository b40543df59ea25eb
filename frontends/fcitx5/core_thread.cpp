#include "frontends/fcitx5/core_thread.h"

#include <pthread.h>

#include <future>

namespace koravel::fcitx5 {

CoreThread::CoreThread() {
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    thread_ = std::thread([this, &ready] {
        pthread_setname_np(pthread_self(), "koravel-core");
        // The queue's dispatcher attaches on the loop's own thread.
        queue_ = std::make_unique<Fcitx5MainQueue>(loop_);
        ready.set_value();
        loop_.exec();
        resident_.reset();
        queue_.reset();
    });
    started.wait();
}

CoreThread::~CoreThread() {
    queue_->post([this] { loop_.exit(); });
    thread_.join();
}

void CoreThread::settle(Make make) {
    queue_->post([this, make = std::move(make)] { resident_ = make(*queue_); });
}

}  // namespace koravel::fcitx5
