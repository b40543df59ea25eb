#pragma once

// The status item as a tray icon. A tray has no text beside its icon, so the
// icon itself carries the symbol and the layout label, which is the last word
// of the title ("⇧⇧ EN" shows "EN") — or, while Koravel's input method runs
// (GNOME on Wayland), the input method's own layout, which is the one typed
// there. A click opens the menu, and so does a request for the context menu
// (the menu is handed to the tray only when it opens, so that its widget is
// made then).

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_interface.h"
#include "ui/qt/engine_status.h"

class QAction;
class QMenu;

namespace koravel::ui {

// A row of the menu. It keeps its state while the menu has no widget yet and
// shows it on its action once there is one.
class QtMenuItem final : public QObject, public MenuItem {
    Q_OBJECT
  public:
    explicit QtMenuItem(std::function<void()> handler);

    std::string title() const override;
    void setTitle(const std::string& title) override;
    bool checked() const override;
    void setChecked(bool on) override;
    bool enabled() const override;

    QAction* action() const { return action_; }
    // Shows the row on `action` and runs the handler when it is chosen.
    void attach(QAction* action);

  private:
    void chosen();

    QPointer<QAction> action_;
    std::function<void()> handler_;
    std::string title_;
    bool checked_ = false;
    bool checkable_ = false;
};

// The menu's widget is made when it is first asked for: a tray program may
// never open its menu, and a QMenu brings Qt's style and palettes along.
class QtMenu final : public Menu {
  public:
    QtMenu();
    ~QtMenu() override;

    std::shared_ptr<MenuItem> addItem(const std::string& title,
                                      std::function<void()> action) override;
    void addSeparator() override;

    // The widget, made on the first call.
    QMenu* menu();
    bool hasWidget() const { return menu_ != nullptr; }

  private:
    std::unique_ptr<QMenu> menu_;
    // The rows in order; null for a separator.
    std::vector<std::shared_ptr<QtMenuItem>> items_;
};

// The icon for a symbol (empty: none) and a label at the tray's usual sizes.
QIcon statusIcon(const std::string& symbolName, const QString& label, ImagePosition position);
// The part of a status title that fits into the icon: its last word.
QString statusLabel(const std::string& title);

class QtStatusItem final : public QObject, public StatusItem {
    Q_OBJECT
  public:
    // The input method's status is followed on `bus`.
    explicit QtStatusItem(QDBusConnection bus = QDBusConnection::sessionBus());
    ~QtStatusItem() override;

    bool hasButton() const override { return true; }
    void setTitle(const std::string& title) override;
    bool setImage(const std::string& symbolName,
                  const std::string& accessibilityDescription) override;
    void setImagePosition(ImagePosition position) override;
    std::string toolTip() const override;
    void setToolTip(const std::string& toolTip) override;
    void setAccessibilityLabel(const std::string& label) override;
    void setMenu(std::shared_ptr<Menu> menu) override;
    // A tray (XEmbed, or a StatusNotifierItem host) shows the icon now.
    bool isVisible() const override;

    QSystemTrayIcon& trayIcon() { return tray_; }
    const std::string& title() const { return title_; }
    const std::string& symbolName() const { return symbol_; }
    const std::string& imageDescription() const { return imageDescription_; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    // The label the icon shows now.
    QString label() const;
    // The menu's widget (made now if it was not yet); null without a menu.
    QMenu* menu() const;

  private:
    void redraw();
    void activated(QSystemTrayIcon::ActivationReason reason);

    // What the icon shows now.
    struct Drawn {
        std::string symbol;
        QString label;
        ImagePosition position;
        bool operator==(const Drawn&) const = default;
    };

    QSystemTrayIcon tray_;
    std::optional<Drawn> drawn_;
    EngineStatus engine_;
    std::shared_ptr<QtMenu> menu_;
    std::string title_;
    std::string symbol_;
    std::string imageDescription_;
    std::string accessibilityLabel_;
    ImagePosition position_ = ImagePosition::imageLeading;
};

}  // namespace koravel::ui
