#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <functional>
#include <set>

#include "tests/unit/qtui/fake_engine.h"
#include "tests/unit/qtui/qt_fixture.h"
#include "ui/qt/qt_status_item.h"
#include "ui/qt/qt_user_interface.h"
#include "ui/qt/status_label.h"
#include "ui/qt/symbols.h"

namespace koravel::ui {
namespace {

using testing::application;

// Every symbol name the program asks for.
const std::vector<std::string> kProgramSymbols = {"exclamationmark.circle",
                                                  "pause.circle",
                                                  "bolt.circle.fill",
                                                  "hand.point.up",
                                                  "shift.fill",
                                                  "shift",
                                                  "square.grid.2x2.fill",
                                                  "slider.horizontal.3",
                                                  "lock.shield",
                                                  "sparkles",
                                                  "checkmark.circle.fill",
                                                  "plus.circle",
                                                  "arrow.up.right",
                                                  "selection.pin.in.out",
                                                  "text.cursor"};

QImage pixels(const QIcon& icon, int size = 22) {
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

class StatusItemTest : public ::testing::Test {
  protected:
    void SetUp() override { application(); }
};

TEST_F(StatusItemTest, EverySymbolIsDrawnAndNoTwoLookAlike) {
    std::set<QByteArray> seen;
    for (const std::string& name : kProgramSymbols) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(hasSymbol(name));
        const QImage image = symbolPixmap(name, 24, Qt::white).toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 128;
        }
        // Something visible, and not a filled square.
        EXPECT_GT(inked, 20);
        EXPECT_LT(inked, 24 * 24 * 3 / 4);
        const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()),
                               image.sizeInBytes());
        EXPECT_TRUE(seen.insert(bytes).second) << "drawn like another symbol";
    }
}

TEST_F(StatusItemTest, UnknownSymbolIsRefusedAndRemovesTheImage) {
    QtStatusItem item;
    item.setTitle("⇧⇧ EN");
    ASSERT_TRUE(item.setImage("bolt.circle.fill", "Автоисправление включено"));
    EXPECT_EQ(item.symbolName(), "bolt.circle.fill");
    EXPECT_EQ(item.imageDescription(), "Автоисправление включено");
    const QImage withSymbol = pixels(item.trayIcon().icon());

    EXPECT_FALSE(item.setImage("no.such.symbol", "x"));
    EXPECT_EQ(item.symbolName(), "");
    EXPECT_EQ(item.imageDescription(), "");
    EXPECT_EQ(pixels(item.trayIcon().icon()),
              pixels(statusIcon("", "EN", ImagePosition::imageLeading)));
    EXPECT_NE(pixels(item.trayIcon().icon()), withSymbol);
    EXPECT_FALSE(QtStatusItem().setImage("", "x"));
}

TEST_F(StatusItemTest, IconCarriesTheLayoutLabelOfTheTitle) {
    struct Case {
        std::string title;
        QString label;
    };
    const Case cases[] = {{"⇧⇧ EN", "EN"}, {"⇧⇧ RU", "RU"}, {"⇧⇧ —", "—"}, {"RU", "RU"}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(statusLabel(c.title), c.label) << c.title;

    QtStatusItem item;
    item.setImage("pause.circle", "Пауза");
    item.setTitle("⇧⇧ EN");
    const QImage english = pixels(item.trayIcon().icon());
    item.setTitle("⇧⇧ RU");
    const QImage russian = pixels(item.trayIcon().icon());
    EXPECT_NE(english, russian);
    EXPECT_EQ(russian, pixels(statusIcon("pause.circle", "RU", ImagePosition::imageLeading)));
    // Image only: the label goes, whatever the title says.
    item.setImagePosition(ImagePosition::imageOnly);
    const QImage symbolOnly = pixels(item.trayIcon().icon());
    item.setTitle("⇧⇧ EN");
    EXPECT_EQ(pixels(item.trayIcon().icon()), symbolOnly);
}

// Setting what is already shown keeps the tray's icon; a change draws anew.
TEST_F(StatusItemTest, TheIconIsDrawnAgainOnlyWhenItLooksDifferent) {
    QtStatusItem item;
    item.setTitle("⇧⇧ EN");
    item.setImage("pause.circle", "Пауза");
    const qint64 shown = item.trayIcon().icon().cacheKey();
    item.setTitle("⇧⇧ EN");
    item.setImage("pause.circle", "Пауза");
    item.setImagePosition(ImagePosition::imageLeading);
    EXPECT_EQ(item.trayIcon().icon().cacheKey(), shown);
    item.setTitle("⇧⇧ RU");
    EXPECT_NE(item.trayIcon().icon().cacheKey(), shown);
    EXPECT_EQ(pixels(item.trayIcon().icon()),
              pixels(statusIcon("pause.circle", "RU", ImagePosition::imageLeading)));
}

// On GNOME Wayland the XKB group says nothing of what is typed: the input
// method's own layout is.
TEST_F(StatusItemTest, TheLabelFollowsTheInputMethodWhileItRuns) {
    testing::PrivateBus bus("koravel-status-item-test");
    if (!bus.connected()) GTEST_SKIP() << "dbus-daemon is not installed";
    QtStatusItem item(bus.connection());
    item.setImage("hand.point.up", "Ручное исправление");
    item.setTitle("⇧⇧ EN");
    EXPECT_EQ(item.label(), QString("EN"));

    testing::FakeEngine engine;
    engine.properties["Layout"] = "ru";
    ASSERT_TRUE(engine.start(bus.connection()));
    ASSERT_TRUE(testing::waitFor([&] { return item.label() == "RU"; }));
    EXPECT_EQ(pixels(item.trayIcon().icon()),
              pixels(statusIcon("hand.point.up", "RU", ImagePosition::imageLeading)));
    // A new title from the XKB group does not override it.
    item.setTitle("⇧⇧ EN");
    EXPECT_EQ(item.label(), QString("RU"));
    engine.change(bus.connection(), "Layout", "en");
    ASSERT_TRUE(testing::waitFor([&] { return item.label() == "EN"; }));
    engine.change(bus.connection(), "Layout", "ru");
    ASSERT_TRUE(testing::waitFor([&] { return item.label() == "RU"; }));

    // On X11 the engine lets the keys through while this program runs: the
    // XKB group's label is the one that tells.
    engine.change(bus.connection(), "StandsAside", true);
    ASSERT_TRUE(testing::waitFor([&] { return item.label() == "EN"; }));
    engine.change(bus.connection(), "StandsAside", false);
    ASSERT_TRUE(testing::waitFor([&] { return item.label() == "RU"; }));

    // The engine gone, the title's label is back.
    engine.stop(bus.connection());
    ASSERT_TRUE(testing::waitFor([&] { return item.label() == "EN"; }));
    EXPECT_EQ(pixels(item.trayIcon().icon()),
              pixels(statusIcon("hand.point.up", "EN", ImagePosition::imageLeading)));
}

QImage labelImage(int side, const std::function<void(QPainter&, const QRectF&)>& paint) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, QRectF(0, 0, side, side));
    return image;
}

QRect inkBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 96) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The label drawn from the build's glyphs stands where the font would draw it
// and looks like it, at every size the icon uses; a label the glyphs cannot
// spell is drawn with the font.
TEST_F(StatusItemTest, TheLabelFromDrawnGlyphsMatchesTheFont) {
    if (labelFaces().empty()) GTEST_SKIP() << "the build found no font to draw the glyphs with";
    for (int iconSize : kStatusIconSizes) {
        for (bool underSymbol : {true, false}) {
            const int pixelSize = labelPixelSize(iconSize, underSymbol);
            const auto face =
                std::find_if(labelFaces().begin(), labelFaces().end(),
                             [&](const LabelFace& f) { return f.pixelSize == pixelSize; });
            ASSERT_NE(face, labelFaces().end()) << pixelSize;
            EXPECT_EQ(face->glyphs.size(), std::u16string_view(kLabelCharacters).size());
            for (const QString& label :
                 {QString("EN"), QString("RU"), QString("DE"), QString("—")}) {
                SCOPED_TRACE(label.toStdString() + " at " + std::to_string(pixelSize) + " px");
                const QImage glyphs = labelImage(iconSize, [&](QPainter& p, const QRectF& box) {
                    paintStatusLabel(p, box, label, pixelSize);
                });
                const QImage font = labelImage(iconSize, [&](QPainter& p, const QRectF& box) {
                    p.setPen(Qt::white);
                    p.setFont(labelFont(pixelSize));
                    p.drawText(box, Qt::AlignCenter, label);
                });
                const QRect a = inkBox(glyphs), b = inkBox(font);
                ASSERT_FALSE(a.isEmpty());
                EXPECT_LE(std::abs(a.left() - b.left()), 1);
                EXPECT_LE(std::abs(a.right() - b.right()), 1);
                EXPECT_LE(std::abs(a.top() - b.top()), 1);
                EXPECT_LE(std::abs(a.bottom() - b.bottom()), 1);
            }
        }
    }
    for (const QString& label : {QString("ЖУ"), QString("E?")}) {
        SCOPED_TRACE(label.toStdString());
        const QImage glyphs = labelImage(
            32, [&](QPainter& p, const QRectF& box) { paintStatusLabel(p, box, label, 16); });
        const QImage font = labelImage(32, [&](QPainter& p, const QRectF& box) {
            p.setPen(Qt::white);
            p.setFont(labelFont(16));
            p.drawText(box, Qt::AlignCenter, label);
        });
        EXPECT_FALSE(inkBox(glyphs).isEmpty());
        EXPECT_EQ(glyphs, font);
    }
}

TEST_F(StatusItemTest, ToolTipAndAccessibleLabel) {
    QtStatusItem item;
    EXPECT_TRUE(item.hasButton());
    EXPECT_EQ(item.toolTip(), "");
    const std::string tip =
        "Koravel · RU · Пауза\nНажмите, чтобы открыть настройки и отмену\nРаскладка исправлена";
    item.setToolTip(tip);
    EXPECT_EQ(item.toolTip(), tip);

    // The label reaches the menu, also when the menu comes after it.
    item.setAccessibilityLabel("Koravel, RU, Пауза");
    auto menu = std::make_shared<QtMenu>();
    item.setMenu(menu);
    emit item.trayIcon().activated(QSystemTrayIcon::Context);
    EXPECT_EQ(item.trayIcon().contextMenu(), menu->menu());
    EXPECT_EQ(menu->menu()->accessibleName(), QString("Koravel, RU, Пауза"));
    menu->menu()->hide();
    item.setAccessibilityLabel("Koravel, EN, Ручное исправление");
    EXPECT_EQ(menu->menu()->accessibleName(), QString("Koravel, EN, Ручное исправление"));
    EXPECT_EQ(item.accessibilityLabel(), "Koravel, EN, Ручное исправление");
}

// The menu's widget is made when the menu first opens, by a click or a
// request for the context menu; from then on the tray has it as its context
// menu and opens it itself.
TEST_F(StatusItemTest, ClickOrContextRequestOpensTheMenuMadeThen) {
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context}) {
        // A widget made before (by whoever asked for it) is the tray's from
        // the start, and the tray opens it for a context request itself.
        for (bool madeBefore : {false, true}) {
            SCOPED_TRACE(std::to_string(reason) + (madeBefore ? ", made before" : ""));
            QtStatusItem item;
            item.setAccessibilityLabel("Koravel, EN, Пауза");
            auto menu = std::make_shared<QtMenu>();
            menu->addItem("Открыть Koravel…", [] {});
            emit item.trayIcon().activated(reason);  // no menu yet: nothing
            if (madeBefore) menu->menu();
            item.setMenu(menu);
            emit item.trayIcon().activated(QSystemTrayIcon::DoubleClick);
            EXPECT_EQ(menu->hasWidget(), madeBefore);
            EXPECT_FALSE(madeBefore && menu->menu()->isVisible());

            emit item.trayIcon().activated(reason);
            ASSERT_TRUE(menu->hasWidget());
            EXPECT_EQ(menu->menu()->isVisible(), reason == QSystemTrayIcon::Trigger || !madeBefore);
            EXPECT_EQ(item.trayIcon().contextMenu(), menu->menu());
            EXPECT_EQ(menu->menu()->accessibleName(), QString("Koravel, EN, Пауза"));
            menu->menu()->hide();
        }
    }
}

// Rows added and changed before the widget is made show as they would have on
// it, and rows added after it show at once.
TEST_F(StatusItemTest, MenuRowsKeepOrderTitlesAndState) {
    QtMenu menu;
    int chosen = 0;
    auto info = menu.addItem("Исправление: выделение / последнее слово", {});
    menu.addSeparator();
    auto automatic = menu.addItem("Автоисправление RU ↔ EN", [&] { ++chosen; });
    auto pause = menu.addItem("Пауза", [] {});
    pause->setChecked(true);
    EXPECT_FALSE(menu.hasWidget());
    menu.menu();
    auto literal = menu.addItem("Tom & Jerry", [&] {});

    const QList<QAction*> actions = menu.menu()->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_EQ(actions[0]->text(), QString("Исправление: выделение / последнее слово"));
    EXPECT_FALSE(info->enabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_TRUE(actions[2]->isEnabled());
    EXPECT_TRUE(automatic->enabled());
    EXPECT_TRUE(actions[3]->isCheckable());
    EXPECT_TRUE(actions[3]->isChecked());
    // "&" is shown, not taken as a mnemonic.
    EXPECT_EQ(actions[4]->text(), QString("Tom && Jerry"));
    EXPECT_EQ(literal->title(), "Tom & Jerry");

    info->setTitle("Раскладка исправлена · повторите Двойной Shift для обратной замены");
    EXPECT_EQ(actions[0]->text(),
              QString("Раскладка исправлена · повторите Двойной Shift для обратной замены"));
    EXPECT_FALSE(actions[0]->isEnabled());

    // Choosing runs the action; the check mark stays what the program set.
    automatic->setChecked(true);
    actions[2]->trigger();
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(actions[2]->isChecked());
    EXPECT_TRUE(automatic->checked());
    automatic->setChecked(false);
    EXPECT_FALSE(actions[2]->isChecked());
    actions[2]->trigger();
    EXPECT_FALSE(actions[2]->isChecked());
    EXPECT_EQ(chosen, 2);
}

TEST_F(StatusItemTest, ItemsOutliveTheCallersHandles) {
    QtMenu menu;
    int chosen = 0;
    // The caller keeps no handle to most rows; their actions must still run.
    menu.addItem("Открыть Koravel…", [&] { ++chosen; });
    menu.menu()->actions().front()->trigger();
    EXPECT_EQ(chosen, 1);

    // And a handle kept after the menu is gone is harmless.
    std::shared_ptr<MenuItem> kept;
    {
        QtMenu shortLived;
        kept = shortLived.addItem("Пауза", [] {});
    }
    kept->setTitle("Пауза");
    kept->setChecked(true);
    EXPECT_TRUE(kept->checked());
}

TEST_F(StatusItemTest, InterfaceKeepsTheProgramAliveWhenWindowsClose) {
    QApplication::setQuitOnLastWindowClosed(true);
    QtUserInterface ui;
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    EXPECT_NE(ui.createStatusItem(), nullptr);
    EXPECT_NE(ui.createMenu(), nullptr);
    // Without an adapter there is no window to make.
    EXPECT_EQ(ui.createSettingsWindow(std::unique_ptr<SettingsViewModel>()), nullptr);
}

// The window icon is painted when a size is asked for, at that size.
TEST_F(StatusItemTest, ApplicationIconIsPaintedAtEachSizeAskedFor) {
    const QIcon icon = applicationIcon();
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
    for (int side : {16, 48, 256}) {
        SCOPED_TRACE(side);
        QImage expected(side, side, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        paintApplicationIcon(painter, side);
        painter.end();
        EXPECT_EQ(icon.pixmap(side, side).toImage().convertToFormat(expected.format()), expected);
    }
}

TEST_F(StatusItemTest, TerminateEndsTheLoopEvenBeforeItRuns) {
    QtUserInterface ui;
    ui.terminate();
    // The queued quit ends the loop started afterwards (the timer only guards the test).
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

}  // namespace
}  // namespace koravel::ui
