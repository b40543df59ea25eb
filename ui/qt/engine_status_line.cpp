#include "ui/qt/engine_status_line.h"

#include <QDBusMessage>
#include <QDBusReply>

namespace koravel::ui {
namespace {

const QString kService = QStringLiteral("org.koravel.Engine");
const QString kPath = QStringLiteral("/org/koravel/Engine");
const QString kInterface = QStringLiteral("org.koravel.Engine1");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

}  // namespace

EngineStatusLine::EngineStatusLine(QDBusConnection bus, QWidget* parent)
    : QLabel(parent), bus_(bus), watcher_(kService, bus, QDBusServiceWatcher::WatchForOwnerChange) {
    setWordWrap(true);
    hide();
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { read(); });
    bus_.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    read();
}

QString EngineStatusLine::describe(const QVariantMap& properties) {
    const QString layout = properties.value(QStringLiteral("Layout")).toString() == "ru"
                               ? QStringLiteral("RU")
                               : QStringLiteral("EN");
    const QString application = properties.value(QStringLiteral("Application")).toString();
    QString text = QStringLiteral(
                       "GNOME Wayland: исправляет метод ввода Koravel, слежение за клавиатурой X11 "
                       "отключено. Раскладка ") +
                   layout;
    if (application.isEmpty())
        text += QStringLiteral(". Приложение не определяется — действует режим по умолчанию");
    else
        text += QStringLiteral(" · ") + application;
    return text;
}

void EngineStatusLine::read() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("GetAll"));
    call << kInterface;
    QDBusReply<QVariantMap> reply = bus_.call(call, QDBus::Block, 1000);
    if (!reply.isValid()) {
        properties_.clear();
        hide();
        return;
    }
    properties_ = reply.value();
    setText(describe(properties_));
    show();
}

void EngineStatusLine::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                         const QStringList&) {
    if (interface != kInterface) return;
    for (auto it = changed.begin(); it != changed.end(); ++it)
        properties_[it.key()] = it.value();
    setText(describe(properties_));
    show();
}

}  // namespace koravel::ui
