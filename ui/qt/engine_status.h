#pragma once

// What the IBus engine (GNOME on Wayland) or the fcitx5 module publishes on
// the session bus as org.koravel.Engine: its layout, last status and the
// application it serves.
// Followed while the engine runs; empty while it does not.

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QVariantMap>

namespace koravel::ui {

class EngineStatus final : public QObject {
    Q_OBJECT
  public:
    explicit EngineStatus(QDBusConnection bus, QObject* parent = nullptr);

    bool running() const { return running_; }
    // Whether it does the correcting: it runs and does not stand aside for
    // this program (as it does on X11).
    bool serving() const { return running_ && !standsAside(properties_); }
    // The published properties (Layout, Status, Application, StandsAside;
    // Framework "fcitx5" from the fcitx5 module).
    const QVariantMap& properties() const { return properties_; }
    // "RU" or "EN", as the engine's own input-source label.
    static QString layoutLabel(const QVariantMap& properties);
    static bool standsAside(const QVariantMap& properties);

  Q_SIGNALS:
    // The engine came, went, or changed a property.
    void changed();

  private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

  private:
    void read();

    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    bool running_ = false;
    QVariantMap properties_;
};

}  // namespace koravel::ui
