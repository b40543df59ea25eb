#include "ui/qt/qt_status_item.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <utility>

#include "ui/qt/status_label.h"
#include "ui/qt/symbols.h"
#include "ui/qt/theme.h"

namespace koravel::ui {
namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// An action's text treats "&" as a mnemonic marker; menu titles are shown as given.
QString literalActionText(const std::string& title) {
    return fromUtf8(title).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QColor symbolColor(const std::string& symbolName) {
    return symbolName == "exclamationmark.circle" ? theme::orange() : theme::accent();
}

QPixmap statusPixmap(int size, const std::string& symbolName, const QString& label,
                     ImagePosition position) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal s = size;

    // A dark plate keeps the icon readable on light and dark panels alike.
    QPainterPath plate;
    plate.addRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.22, s * 0.22);
    painter.fillPath(plate, theme::ink());
    painter.setPen(QPen(QColor(255, 255, 255, 60), 1));
    painter.drawPath(plate);

    const bool withSymbol =
        !symbolName.empty() && hasSymbol(symbolName) && position != ImagePosition::noImage;
    const bool withLabel = !label.isEmpty() && position != ImagePosition::imageOnly;

    if (withSymbol && withLabel) {
        const qreal symbolSide = s * 0.5;
        paintSymbol(painter, symbolName,
                    QRectF((s - symbolSide) / 2, s * 0.05, symbolSide, symbolSide),
                    symbolColor(symbolName));
        paintStatusLabel(painter, QRectF(0, s * 0.5, s, s * 0.48), label,
                         labelPixelSize(size, true));
    } else if (withSymbol) {
        paintSymbol(painter, symbolName, QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76),
                    symbolColor(symbolName));
    } else if (withLabel) {
        paintStatusLabel(painter, QRectF(0, 0, s, s), label, labelPixelSize(size, false));
    }
    return pixmap;
}

}  // namespace

QtMenuItem::QtMenuItem(std::function<void()> handler) : handler_(std::move(handler)) {}

void QtMenuItem::attach(QAction* action) {
    action_ = action;
    action_->setText(literalActionText(title_));
    action_->setEnabled(static_cast<bool>(handler_));
    if (checkable_) setChecked(checked_);
    connect(action_, &QAction::triggered, this, &QtMenuItem::chosen);
}

std::string QtMenuItem::title() const {
    return title_;
}

void QtMenuItem::setTitle(const std::string& title) {
    title_ = title;
    if (action_) action_->setText(literalActionText(title));
}

bool QtMenuItem::checked() const {
    return checked_;
}

void QtMenuItem::setChecked(bool on) {
    checked_ = on;
    checkable_ = true;
    if (!action_) return;
    action_->setCheckable(true);
    action_->setChecked(on);
}

bool QtMenuItem::enabled() const {
    return static_cast<bool>(handler_);
}

void QtMenuItem::chosen() {
    // Qt flips a checkable action by itself; the check mark belongs to the
    // program, which sets it in the handler.
    if (action_ && action_->isCheckable()) action_->setChecked(checked_);
    if (handler_) handler_();
}

QtMenu::QtMenu() = default;

QtMenu::~QtMenu() = default;

std::shared_ptr<MenuItem> QtMenu::addItem(const std::string& title, std::function<void()> action) {
    auto item = std::make_shared<QtMenuItem>(std::move(action));
    item->setTitle(title);
    // The menu keeps the item (and its handler) for as long as it shows the row.
    items_.push_back(item);
    if (menu_) item->attach(menu_->addAction(QString()));
    return item;
}

void QtMenu::addSeparator() {
    items_.push_back(nullptr);
    if (menu_) menu_->addSeparator();
}

QMenu* QtMenu::menu() {
    if (menu_) return menu_.get();
    menu_ = std::make_unique<QMenu>();
    for (const std::shared_ptr<QtMenuItem>& item : items_) {
        if (item) {
            item->attach(menu_->addAction(QString()));
        } else {
            menu_->addSeparator();
        }
    }
    return menu_.get();
}

QString statusLabel(const std::string& title) {
    const QString text = fromUtf8(title).trimmed();
    const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
    return space < 0 ? text : text.mid(space + 1);
}

QIcon statusIcon(const std::string& symbolName, const QString& label, ImagePosition position) {
    QIcon icon;
    for (int size : kStatusIconSizes) {
        icon.addPixmap(statusPixmap(size, symbolName, label, position));
    }
    return icon;
}

QtStatusItem::QtStatusItem(QDBusConnection bus) : engine_(bus) {
    connect(&tray_, &QSystemTrayIcon::activated, this, &QtStatusItem::activated);
    connect(&engine_, &EngineStatus::changed, this, [this] { redraw(); });
    redraw();
    tray_.show();
}

QtStatusItem::~QtStatusItem() {
    tray_.hide();
}

void QtStatusItem::setTitle(const std::string& title) {
    title_ = title;
    redraw();
}

bool QtStatusItem::setImage(const std::string& symbolName,
                            const std::string& accessibilityDescription) {
    const bool known = hasSymbol(symbolName);
    symbol_ = known ? symbolName : std::string();
    imageDescription_ = known ? accessibilityDescription : std::string();
    redraw();
    return known;
}

void QtStatusItem::setImagePosition(ImagePosition position) {
    position_ = position;
    redraw();
}

std::string QtStatusItem::toolTip() const {
    return tray_.toolTip().toStdString();
}

void QtStatusItem::setToolTip(const std::string& toolTip) {
    tray_.setToolTip(fromUtf8(toolTip));
}

void QtStatusItem::setAccessibilityLabel(const std::string& label) {
    accessibilityLabel_ = label;
    // A tray icon has no accessible name of its own; the menu it opens does.
    if (menu_ && menu_->hasWidget()) menu_->menu()->setAccessibleName(fromUtf8(label));
}

void QtStatusItem::setMenu(std::shared_ptr<Menu> menu) {
    menu_ = std::dynamic_pointer_cast<QtMenu>(menu);
    tray_.setContextMenu(menu_ && menu_->hasWidget() ? menu_->menu() : nullptr);
    if (menu_ && menu_->hasWidget())
        menu_->menu()->setAccessibleName(fromUtf8(accessibilityLabel_));
}

bool QtStatusItem::isVisible() const {
    // Qt follows a tray that appears or goes away while the program runs.
    return QSystemTrayIcon::isSystemTrayAvailable() && tray_.isVisible();
}

QMenu* QtStatusItem::menu() const {
    return menu_ ? menu_->menu() : nullptr;
}

QString QtStatusItem::label() const {
    if (position_ == ImagePosition::imageOnly) return {};
    return engine_.serving() ? EngineStatus::layoutLabel(engine_.properties())
                             : statusLabel(title_);
}

void QtStatusItem::redraw() {
    // The indicator sets title, image and position one after another, mostly
    // to what they were: the tray gets a new icon only when it looks different.
    Drawn now{symbol_, label(), position_};
    if (drawn_ && *drawn_ == now) return;
    tray_.setIcon(statusIcon(now.symbol, now.label, now.position));
    drawn_ = std::move(now);
}

void QtStatusItem::activated(QSystemTrayIcon::ActivationReason reason) {
    // A click opens the menu, like the menu-bar item it stands for; the first
    // request for the context menu makes it and hands it to the tray.
    if (!menu_ || (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context))
        return;
    QMenu* open = menu_->menu();
    const bool handedOver = tray_.contextMenu() == open;
    if (!handedOver) {
        open->setAccessibleName(fromUtf8(accessibilityLabel_));
        tray_.setContextMenu(open);
    }
    // Once handed over, the tray opens it for a context request itself.
    if (reason == QSystemTrayIcon::Trigger || !handedOver) open->popup(QCursor::pos());
}

}  // namespace koravel::ui
