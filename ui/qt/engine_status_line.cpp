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
    QString text = QStringLiteral(
                       "GNOME Wayland: исправляет метод ввода Koravel, слежение за клавиатурой X11 "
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
