#pragma once

// One line of the settings window about the IBus engine (GNOME on Wayland),
// read from what it publishes on the session bus (org.koravel.Engine): its
// layout and the application whose field it serves, or that the application
// cannot be told and the default mode applies. Hidden while no engine runs.

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QLabel>
#include <QVariantMap>

namespace koravel::ui {

class EngineStatusLine final : public QLabel {
    Q_OBJECT
  public:
    explicit EngineStatusLine(QDBusConnection bus, QWidget* parent = nullptr);

    // The text for the engine's published properties.
    static QString describe(const QVariantMap& properties);

  private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

  private:
    void read();

    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    QVariantMap properties_;
};

}  // namespace koravel::ui
