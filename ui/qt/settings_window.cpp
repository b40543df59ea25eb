#include "ui/qt/settings_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include "ui/qt/qt_user_interface.h"
#include "ui/qt/settings_view.h"

namespace koravel::ui {
namespace {

// Tells of each close of the window once the close is done.
class CloseWatch final : public QObject {
  public:
    explicit CloseWatch(std::function<void()> closed) : closed_(std::move(closed)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close)
            QMetaObject::invokeMethod(
                this, [this] { closed_(); }, Qt::QueuedConnection);
        return false;
    }

  private:
    std::function<void()> closed_;
};

}  // namespace

QtSettingsWindow::QtSettingsWindow(std::unique_ptr<SettingsViewModel> model)
    : model_(std::move(model)), view_(std::make_unique<SettingsView>(*model_)) {
    view_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    view_->setWindowIcon(applicationIcon());
    // A closed window is kept, only hidden.
    view_->setAttribute(Qt::WA_DeleteOnClose, false);
}

QtSettingsWindow::~QtSettingsWindow() {
    if (closeWatch_) view_->removeEventFilter(closeWatch_.get());
}

void QtSettingsWindow::setClosedHandler(std::function<void()> closed) {
    if (closeWatch_) view_->removeEventFilter(closeWatch_.get());
    closeWatch_ = std::make_unique<CloseWatch>(std::move(closed));
    view_->installEventFilter(closeWatch_.get());
}

void QtSettingsWindow::show() {
    if (!placed_) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            view_->move(area.center() - view_->rect().center());
        }
        placed_ = true;
    }
    // A minimised window comes back too.
    view_->setWindowState(view_->windowState() & ~Qt::WindowMinimized);
    view_->show();
    view_->raise();
    view_->activateWindow();
}

}  // namespace koravel::ui
