#include "ui/qt/qt_user_interface.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QWidget>

#include "ui/qt/alert.h"
#include "ui/qt/qt_status_item.h"
#include "ui/qt/settings_window.h"
#include "ui/qt/symbols.h"

namespace koravel::ui {
namespace {

bool haveApplication() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Paints the icon at the size asked for, when it is asked for: the window
// icon is set at startup, and a set of ready pixmaps up to 256 pixels would
// keep some 350 KB for windows that may never open.
class ApplicationIconEngine final : public QIconEngine {
  public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const int side = std::min(rect.width(), rect.height());
        painter->save();
        painter->translate(rect.x() + (rect.width() - side) / 2.0,
                           rect.y() + (rect.height() - side) / 2.0);
        paintApplicationIcon(*painter, side);
        painter->restore();
    }
    // Qt's own pixmap() paints over an uncleared pixmap.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    QIconEngine* clone() const override { return new ApplicationIconEngine; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : {16, 32, 48, 64, 128, 256})
            sizes.append(QSize(side, side));
        return sizes;
    }
};

}  // namespace

QIcon applicationIcon() {
    return QIcon(new ApplicationIconEngine);
}

QtUserInterface::QtUserInterface(SettingsViewModelFactory adapt) : adapt_(std::move(adapt)) {
    if (haveApplication()) {
        // The program lives in the tray: closing the settings window or an
        // alert must not end it.
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setWindowIcon(applicationIcon());
    }
}

std::shared_ptr<StatusItem> QtUserInterface::createStatusItem() {
    if (!haveApplication()) return nullptr;
    return std::make_shared<QtStatusItem>();
}

std::shared_ptr<Menu> QtUserInterface::createMenu() {
    return std::make_shared<QtMenu>();
}

int QtUserInterface::runModal(const Alert& alert) {
    return runAlert(alert, applicationIcon());
}

void QtUserInterface::raiseModal() {
    if (!haveApplication()) return;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void QtUserInterface::playAlertSound() {
    if (haveApplication()) QApplication::beep();
}

std::unique_ptr<SettingsWindow> QtUserInterface::createSettingsWindow(SettingsModel& model) {
    if (!adapt_) return nullptr;
    return createSettingsWindow(adapt_(model));
}

std::unique_ptr<SettingsWindow> QtUserInterface::createSettingsWindow(
    std::unique_ptr<SettingsViewModel> model) {
    if (!model || !haveApplication()) return nullptr;
    return std::make_unique<QtSettingsWindow>(std::move(model));
}

void QtUserInterface::activate() {
    // Raise the windows the program shows; the window manager decides on focus.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() == Qt::Popup) continue;
        window->raise();
        window->activateWindow();
    }
}

void QtUserInterface::terminate() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

}  // namespace koravel::ui
