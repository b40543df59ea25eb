#include "platform/linux/desktop/qt_main_queue.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/linux/desktop/key_translation.h"

namespace koravel {
namespace {

int milliseconds(double seconds) {
    if (!(seconds > 0)) return 0;
    return int(std::min(std::ceil(seconds * 1000.0), 2'000'000'000.0));
}

}  // namespace

QtMainQueue::QtMainQueue() : context_(std::make_unique<QObject>()) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(std::function<void()> work) {
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

void QtMainQueue::postAfter(double seconds, std::function<void()> work) {
    int delay = milliseconds(seconds);
    if (delay == 0) {
        post(std::move(work));
        return;
    }
    QTimer::singleShot(delay, Qt::PreciseTimer, context_.get(), std::move(work));
}

Subscription QtMainQueue::repeating(double interval, std::function<void()> tick) {
    auto* timer = new QTimer(context_.get());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(std::max(1, milliseconds(interval)));
    QObject::connect(timer, &QTimer::timeout, timer, std::move(tick));
    timer->start();
    QPointer<QTimer> guard(timer);
    return Subscription([guard] {
        if (!guard) return;
        guard->stop();  // the tick may be running: delete once it returns
        guard->deleteLater();
    });
}

double QtMainQueue::uptime() const {
    return double(x11::monotonicNanoseconds()) / 1e9;
}

void QtMainQueue::sleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace koravel
