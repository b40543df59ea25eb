#include "ui/qt/engine_status.h"

#include <QDBusMessage>
#include <QDBusReply>

namespace koravel::ui {
namespace {

const QString kService = QStringLiteral("org.koravel.Engine");
const QString kPath = QStringLiteral("/org/koravel/Engine");
const QString kInterface = QStringLiteral("org.koravel.Engine1");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

}  // namespace

EngineStatus::EngineStatus(QDBusConnection bus, QObject* parent)
    : QObject(parent),
      bus_(bus),
      watcher_(kService, bus, QDBusServiceWatcher::WatchForOwnerChange) {
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { read(); });
    bus_.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    read();
}

QString EngineStatus::layoutLabel(const QVariantMap& properties) {
    return properties.value(QStringLiteral("Layout")).toString() == "ru" ? QStringLiteral("RU")
                                                                         : QStringLiteral("EN");
}

bool EngineStatus::standsAside(const QVariantMap& properties) {
    return properties.value(QStringLiteral("StandsAside")).toBool();
}

void EngineStatus::read() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("GetAll"));
    call << kInterface;
    QDBusReply<QVariantMap> reply = bus_.call(call, QDBus::Block, 1000);
    running_ = reply.isValid();
    properties_ = running_ ? reply.value() : QVariantMap();
    Q_EMIT changed();
}

void EngineStatus::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                     const QStringList&) {
    if (interface != kInterface) return;
    for (auto it = changed.begin(); it != changed.end(); ++it)
        properties_[it.key()] = it.value();
    running_ = true;
    Q_EMIT this->changed();
}

}  // namespace koravel::ui
