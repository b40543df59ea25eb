#include "ui/qt/qt_user_interface.h"

#include <QApplication>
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

}  // namespace

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintApplicationIcon(painter, size);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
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
