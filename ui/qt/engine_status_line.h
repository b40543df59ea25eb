#pragma once

// One line of the settings window about the IBus engine (GNOME on Wayland),
// read from what it publishes on the session bus (org.koravel.Engine): that it
// does the correcting, its layout and the application whose field it serves,
// or that the application cannot be told and the default mode applies; on X11,
// that it lets the keys through for this program. Hidden while no engine runs.

#include <QLabel>
#include <QVariantMap>

#include "ui/qt/engine_status.h"

namespace koravel::ui {

class EngineStatusLine final : public QLabel {
    Q_OBJECT
  public:
    explicit EngineStatusLine(QDBusConnection bus, QWidget* parent = nullptr);

    // The text for the engine's published properties.
    static QString describe(const QVariantMap& properties);

  private:
    void follow();

    EngineStatus engine_;
};

}  // namespace koravel::ui
