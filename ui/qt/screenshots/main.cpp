// Writes screenshots of the user interface for people to look at.
//   koravel-ui-screenshots OUTDIR          the settings window, the rules sheet's
//                                          four pages and the help alert
//   koravel-ui-screenshots --tray OUTDIR   the tray icon with its open menu
//                                          (needs a running X tray)
// Every setting shown comes from a demonstration model, not from the program.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <map>

#include "main/app/shell.h"
#include "main/app/shell_texts.h"
#include "main/base/platform_words.h"
#include "ui/qt/alert.h"
#include "ui/qt/qt_status_item.h"
#include "ui/qt/qt_user_interface.h"
#include "ui/qt/rules_view.h"
#include "ui/qt/settings_view.h"
#include "ui/qt/settings_window.h"
#include "ui/qt/widgets.h"

namespace {

using namespace koravel;
using namespace koravel::ui;

class DemoModel final : public SettingsViewModel {
  public:
    bool automatic() const override { return true; }
    bool paused() const override { return false; }
    bool accessibility() const override { return true; }
    bool monitoring() const override { return false; }
    AppModes appModes() const override {
        return {{"org.gnome.Terminal", AppCorrectionMode::manual},
                {"org.xfce.mousepad", AppCorrectionMode::automatic},
                {"com.1password.1password", AppCorrectionMode::disabled}};
    }
    std::vector<std::u16string> ignoredWords() const override { return {u"ghbdtn", u"qwerty"}; }
    KnownWords knownWords() const override {
        return {{u"koravel", "en"}, {u"привет", "ru"}, {u"рунет", "ru"}};
    }
    bool launchAtLogin() const override { return true; }
    bool loginNeedsApproval() const override { return true; }
    CorrectionShortcut correctionShortcut() const override {
        return CorrectionShortcut::controlOptionSpace;
    }
    bool keyboardUndo() const override { return true; }
    LayoutToggleKey toggleKey() const override { return LayoutToggleKey::altShift; }
    std::string shortcutError() const override {
        return std::string(kWords.undoChord) +
               " занят другой программой. Отмена остаётся доступной в " +
               std::string(kWords.menuName) + ".";
    }
    std::vector<std::string> notices() const override {
        return {std::string(kWords.characterChord) + std::string(shell::kCharacterKeyTaken)};
    }
    Subscription observe(std::function<void()>) override { return {}; }
    void setAutomatic(bool) override {}
    void setPaused(bool) override {}
    void setMode(const std::string&, const std::string&) override {}
    bool addWord(const std::u16string&) override { return false; }
    bool addKnownWord(const std::u16string&) override { return false; }
    void removeWord(const std::u16string&) override {}
    void removeKnownWord(const std::u16string&) override {}
    void setShortcut(CorrectionShortcut) override {}
    void setKeyboardUndo(bool) override {}
    void setToggleKey(LayoutToggleKey) override {}
    void setLogin(bool) override {}
    void openMonitoring() override {}
    void permissions() override {}
    void help() override {}
    std::vector<RunningApplication> runningApplications() override {
        std::vector<RunningApplication> apps;
        for (auto [id, name] :
             std::map<std::string, std::string>{{"org.xfce.mousepad", "Mousepad"},
                                                {"org.mozilla.firefox", "Firefox"},
                                                {"org.telegram.desktop", "Telegram"},
                                                {"org.libreoffice.writer", "LibreOffice Writer"},
                                                {"local.ardel.Koravel", "Koravel"}}) {
            RunningApplication app;
            app.bundleIdentifier = id;
            app.localizedName = name;
            apps.push_back(app);
        }
        return apps;
    }
    std::optional<std::string> mainBundleIdentifier() override { return "local.ardel.Koravel"; }
};

bool save(const QPixmap& pixmap, const QString& path) {
    const bool ok = pixmap.save(path, "PNG");
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

int windowShots(const QDir& out) {
    QtUserInterface ui;
    auto window = ui.createSettingsWindow(std::make_unique<DemoModel>());
    auto& settings = static_cast<QtSettingsWindow&>(*window);
    SettingsView& view = settings.view();
    window->show();
    settle();
    bool ok = save(view.grab(), out.filePath("window.png"));
    view.setConverted(true);
    for (int i = 0; i < 40; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (view.example()->progress() >= 1.0) break;
        QThread::msleep(10);
    }
    ok &= save(view.grab(), out.filePath("window-converted.png"));

    view.setShowRules(true);
    const char* pages[] = {"programs", "words", "launch", "keys"};
    for (int page = 0; page < 4; ++page) {
        view.rules()->setPage(page);
        if (page == RulesView::programs) view.rules()->setSelectedBundle("org.xfce.mousepad");
        settle();
        ok &= save(view.grab(), out.filePath(QStringLiteral("rules-%1.png").arg(pages[page])));
    }
    // The keys page as GNOME on Wayland shows it, with the input method running.
    view.rules()->setToggleKeyShown(true);
    settle();
    ok &= save(view.grab(), out.filePath("rules-keys-wayland.png"));
    view.rules()->setToggleKeyShown(false);
    view.rules()->setPage(RulesView::programs);
    view.rules()->setSelectedBundle("com.1password.1password");
    settle();
    ok &= save(view.grab(), out.filePath("rules-programs-protected.png"));
    view.rules()->setPage(RulesView::words);
    view.rules()->setKnownWordMode(false);
    view.rules()->wordField()->setText(QStringLiteral("два слова"));
    view.rules()->addWord();
    settle();
    ok &= save(view.grab(), out.filePath("rules-words-error.png"));

    // The tray icon in every state, at the tray's size and enlarged.
    {
        const std::pair<const char*, const char*> states[] = {{"exclamationmark.circle", "EN"},
                                                              {"pause.circle", "RU"},
                                                              {"bolt.circle.fill", "RU"},
                                                              {"hand.point.up", "EN"},
                                                              {"hand.point.up", "—"}};
        QPixmap sheet(5 * 96, 100);
        sheet.fill(QColor(58, 61, 70));
        QPainter painter(&sheet);
        for (int i = 0; i < 5; ++i) {
            const QIcon icon = statusIcon(states[i].first, QString::fromUtf8(states[i].second),
                                          ImagePosition::imageLeading);
            painter.drawPixmap(i * 96 + 37, 6, icon.pixmap(22, 22));
            painter.drawPixmap(i * 96 + 16, 32, icon.pixmap(64, 64));
        }
        painter.end();
        ok &= save(sheet, out.filePath("tray-states.png"));
    }

    // The help alert, grabbed while it is shown.
    QTimer::singleShot(200, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ok &= save(box->grab(), out.filePath("alert-help.png"));
            box->close();
        }
    });
    ui.runModal(Alert{"Koravel", usageHelp(CorrectionShortcut::controlOptionSpace), {}});
    return ok ? 0 : 1;
}

int trayShot(const QDir& out) {
    QtUserInterface ui;
    auto status = ui.createStatusItem();
    auto menu = ui.createMenu();
    auto row = [&](std::string_view title) { return menu->addItem(std::string(title), [] {}); };
    menu->addItem(std::string(shell::kInfoTitle), {});
    menu->addSeparator();
    row(shell::kOpenTitle);
    row(shell::kAutoTitle)->setChecked(true);
    row(shell::kPauseTitle)->setChecked(false);
    row(std::string(shell::kCharacterTitle) + std::string(kWords.characterChord));
    row(shell::kUndoTitle);
    menu->addSeparator();
    row(shell::kPermissionsTitle);
    row(shell::kReconnectTitle);
    row(shell::kHelpTitle);
    row(shell::kCheckUpdatesTitle);
    row(shell::kAutomaticUpdatesTitle)->setChecked(true);
    menu->addSeparator();
    row(shell::kQuitTitle);
    status->setTitle("⇧⇧ RU");
    status->setImage("bolt.circle.fill", "Автоисправление включено");
    status->setImagePosition(ImagePosition::imageLeading);
    status->setToolTip(
        "Koravel · RU · Автоисправление включено\nНажмите, чтобы открыть настройки и отмену");
    status->setAccessibilityLabel("Koravel, RU, Автоисправление включено");
    status->setMenu(menu);
    auto& item = static_cast<QtStatusItem&>(*status);

    int result = 1;
    QTimer::singleShot(1500, [&] {
        const QRect icon = item.trayIcon().geometry();
        std::fprintf(stderr, "tray icon at %d,%d %dx%d (tray available: %d)\n", icon.x(), icon.y(),
                     icon.width(), icon.height(), QSystemTrayIcon::isSystemTrayAvailable());
        QScreen* screen = QGuiApplication::primaryScreen();
        save(screen->grabWindow(0, std::max(0, icon.x() - 120), 0, 360, 80),
             out.filePath("tray-icon.png"));
        item.menu()->popup(icon.isValid() ? icon.bottomLeft() + QPoint(0, 4) : QPoint(300, 40));
        QTimer::singleShot(700, [&, icon, screen] {
            const QRect menuBox = item.menu()->geometry();
            const QRect area = menuBox.united(icon).adjusted(-20, -10, 20, 20);
            result = save(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
                          out.filePath("tray-menu.png"))
                         ? 0
                         : 1;
            item.menu()->hide();
            QCoreApplication::quit();
        });
    });
    QApplication::exec();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool tray = args.contains(QStringLiteral("--tray"));
    QStringList rest = args.mid(1);
    rest.removeAll(QStringLiteral("--tray"));
    if (rest.size() != 1) {
        std::fprintf(stderr, "usage: koravel-ui-screenshots [--tray] OUTDIR\n");
        return 2;
    }
    QDir out(rest.front());
    if (!out.mkpath(QStringLiteral("."))) return 1;
    return tray ? trayShot(out) : windowShots(out);
}
