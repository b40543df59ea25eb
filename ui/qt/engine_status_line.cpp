#include "ui/qt/engine_status_line.h"

namespace koravel::ui {

EngineStatusLine::EngineStatusLine(QDBusConnection bus, QWidget* parent)
    : QLabel(parent), engine_(bus) {
    setWordWrap(true);
    connect(&engine_, &EngineStatus::changed, this, [this] { follow(); });
    follow();
}

QString EngineStatusLine::describe(const QVariantMap& properties) {
    const QString application = properties.value(QStringLiteral("Application")).toString();
    // The IBus engine serves GNOME; the fcitx5 module says so itself.
    const bool fcitx5 = properties.value(QStringLiteral("Framework")).toString() == "fcitx5";
    if (EngineStatus::standsAside(properties))
        return (fcitx5 ? QStringLiteral("fcitx5") : QStringLiteral("IBus")) +
               QStringLiteral(
                   ": метод ввода Koravel пропускает клавиши, исправляет эта программа через "
                   "клавиатуру X11");
    QString text = (fcitx5 ? QStringLiteral("fcitx5") : QStringLiteral("GNOME Wayland")) +
                   QStringLiteral(
                       ": исправляет метод ввода Koravel, слежение за клавиатурой X11 "
                       "отключено. Раскладка ") +
                   EngineStatus::layoutLabel(properties);
    if (application.isEmpty())
        text += QStringLiteral(". Приложение не определяется — действует режим по умолчанию");
    else
        text += QStringLiteral(" · ") + application;
    return text;
}

void EngineStatusLine::follow() {
    if (engine_.running()) setText(describe(engine_.properties()));
    setVisible(engine_.running());
}

}  // namespace koravel::ui
