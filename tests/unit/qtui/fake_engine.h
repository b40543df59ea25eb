#pragma once

// The input method's status object as a stand-in, on a private bus of the
// test's own (a dbus-daemon it starts and stops).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <functional>

#include "tests/unit/qtui/qt_fixture.h"

namespace koravel::ui::testing {

class FakeEngine final : public QDBusVirtualObject {
  public:
    QVariantMap properties{{"Layout", "en"}, {"Status", ""}, {"Application", ""}};

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "GetAll") return false;
        connection.send(message.createReply(QVariant::fromValue(properties)));
        return true;
    }
    void change(QDBusConnection& bus, const QString& name, const QVariant& value) {
        properties[name] = value;
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/koravel/Engine", "org.freedesktop.DBus.Properties", "PropertiesChanged");
        signal << QString("org.koravel.Engine1") << QVariantMap{{name, value}} << QStringList{};
        bus.send(signal);
    }
    // Takes the engine's name and object on `bus`, or gives them up.
    bool start(QDBusConnection& bus) {
        return bus.registerVirtualObject("/org/koravel/Engine", this) &&
               bus.registerService("org.koravel.Engine");
    }
    void stop(QDBusConnection& bus) {
        bus.unregisterService("org.koravel.Engine");
        bus.unregisterObject("/org/koravel/Engine");
    }
};

// A private session bus for one test; not connected when dbus-daemon is
// missing (the test then skips).
class PrivateBus {
  public:
    explicit PrivateBus(const QString& name) : name_(name) {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(3000) || !daemon_.waitForReadyRead(3000)) return;
        const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
        connection_ =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, name));
    }
    ~PrivateBus() {
        connection_.reset();
        QDBusConnection::disconnectFromBus(name_);
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            daemon_.waitForFinished(3000);
        }
    }
    bool connected() const { return connection_ && connection_->isConnected(); }
    QDBusConnection& connection() { return *connection_; }

  private:
    QString name_;
    QProcess daemon_;
    std::unique_ptr<QDBusConnection> connection_;
};

inline bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace koravel::ui::testing
