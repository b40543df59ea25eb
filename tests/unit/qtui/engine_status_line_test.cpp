#include "ui/qt/engine_status_line.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>

#include "tests/unit/qtui/qt_fixture.h"

namespace koravel::ui {
namespace {

// The engine's status object as a stand-in on a private bus.
class FakeEngine final : public QDBusVirtualObject {
  public:
    QVariantMap properties{{"Layout", "en"}, {"Status", ""}, {"Application", ""}};

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "GetAll") return false;
        connection.send(message.createReply(QVariant::fromValue(properties)));
        return true;
    }
    void change(QDBusConnection& bus, const QString& name, const QString& value) {
        properties[name] = value;
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/koravel/Engine", "org.freedesktop.DBus.Properties", "PropertiesChanged");
        signal << QString("org.koravel.Engine1") << QVariantMap{{name, value}} << QStringList{};
        bus.send(signal);
    }
};

bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(EngineStatusLine, SaysWhichApplicationOrThatTheDefaultModeApplies) {
    EXPECT_EQ(
        EngineStatusLine::describe({{"Layout", "ru"}, {"Application", "org.gnome.TextEditor"}}),
        "GNOME Wayland: исправляет метод ввода Koravel, слежение за клавиатурой X11 отключено. "
        "Раскладка RU · org.gnome.TextEditor");
    EXPECT_EQ(
        EngineStatusLine::describe({{"Layout", "en"}, {"Application", ""}}),
        "GNOME Wayland: исправляет метод ввода Koravel, слежение за клавиатурой X11 отключено. "
        "Раскладка EN. Приложение не определяется — "
        "действует режим по умолчанию");
}

TEST(EngineStatusLine, FollowsTheEngineOnTheBusAndHidesWithoutIt) {
    testing::application();
    QProcess daemon;
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon.waitForStarted(3000)) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(daemon.waitForReadyRead(3000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, "koravel-engine-test");
        ASSERT_TRUE(bus.isConnected());
        EngineStatusLine line(bus);
        EXPECT_TRUE(line.isHidden());

        FakeEngine engine;
        ASSERT_TRUE(bus.registerVirtualObject("/org/koravel/Engine", &engine));
        ASSERT_TRUE(bus.registerService("org.koravel.Engine"));
        ASSERT_TRUE(waitFor([&] { return !line.isHidden(); }));
        EXPECT_TRUE(line.text().contains("Раскладка EN. Приложение не определяется"));

        engine.change(bus, "Application", "org.gnome.gedit");
        engine.change(bus, "Layout", "ru");
        ASSERT_TRUE(waitFor([&] { return line.text().endsWith("Раскладка RU · org.gnome.gedit"); }))
            << line.text().toStdString();

        bus.unregisterService("org.koravel.Engine");
        EXPECT_TRUE(waitFor([&] { return line.isHidden(); }));
        bus.unregisterObject("/org/koravel/Engine");
    }
    QDBusConnection::disconnectFromBus("koravel-engine-test");
    daemon.terminate();
    daemon.waitForFinished(3000);
}

}  // namespace
}  // namespace koravel::ui
