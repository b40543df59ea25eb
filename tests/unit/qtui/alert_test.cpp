#include "ui/qt/alert.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "tests/unit/qtui/qt_fixture.h"
#include "ui/qt/qt_user_interface.h"

namespace koravel::ui {
namespace {

using testing::application;

// Answers the next modal message box with `answer` once it is shown, and
// records what it showed.
class AlertDriver {
  public:
    explicit AlertDriver(std::function<void(QMessageBox&)> answer) : answer_(std::move(answer)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            poll_.stop();
            text = box->text();
            informative = box->informativeText();
            title = box->windowTitle();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                textFormat = label->textFormat();
            }
            if (auto* def = box->defaultButton()) defaultButton = def->text();
            answer_(*box);
        });
        poll_.start(5);
    }

    QString text, informative, title, defaultButton;
    QStringList buttons;
    Qt::TextFormat textFormat = Qt::AutoText;

  private:
    std::function<void(QMessageBox&)> answer_;
    QTimer poll_;
};

void click(QMessageBox& box, const QString& text) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == text) return button->click();
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

void key(QMessageBox& box, int code) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(&box, &press);
}

const Alert kOffer{"Доступен Koravel 1.4.0",
                   "Обновление заменит приложение на месте и перезапустит его. Настройки "
                   "сохранятся.",
                   {"Обновить и перезапустить", "Позже"}};

TEST(AlertTest, ButtonsMapToTheirIndex) {
    application();
    struct Case {
        const char* name;
        Alert alert;
        std::function<void(QMessageBox&)> answer;
        int expected;
    };
    const Alert threeButtons{"Koravel", "", {"Да", "Может быть", "Нет"}};
    const Case cases[] = {
        {"first button", kOffer, [](QMessageBox& b) { click(b, "Обновить и перезапустить"); }, 0},
        {"second button", kOffer, [](QMessageBox& b) { click(b, "Позже"); }, 1},
        {"Return takes the first", kOffer, [](QMessageBox& b) { key(b, Qt::Key_Return); }, 0},
        {"Escape never confirms", kOffer, [](QMessageBox& b) { key(b, Qt::Key_Escape); }, 1},
        {"closing never confirms", kOffer, [](QMessageBox& b) { b.close(); }, 1},
        {"middle of three", threeButtons, [](QMessageBox& b) { click(b, "Может быть"); }, 1},
        {"Escape with three", threeButtons, [](QMessageBox& b) { key(b, Qt::Key_Escape); }, 2},
        {"single default button", Alert{"Koravel", "help", {}},
         [](QMessageBox& b) { key(b, Qt::Key_Return); }, 0},
        {"single default, closed", Alert{"Koravel", "help", {}}, [](QMessageBox& b) { b.close(); },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertDriver driver(c.answer);
        EXPECT_EQ(runAlert(c.alert), c.expected);
    }
}

TEST(AlertTest, ShowsTheTextsAsWritten) {
    application();
    AlertDriver driver([](QMessageBox& b) { key(b, Qt::Key_Return); });
    QtUserInterface ui;
    const Alert alert{"Версия <b>2.0</b> & co", kOffer.informativeText, kOffer.buttons};
    EXPECT_EQ(ui.runModal(alert), 0);
    EXPECT_EQ(driver.title, QString("Koravel"));
    EXPECT_EQ(driver.text, QString("Версия <b>2.0</b> & co"));
    EXPECT_EQ(driver.textFormat, Qt::PlainText);
    EXPECT_EQ(driver.informative, QString::fromStdString(kOffer.informativeText));
    EXPECT_EQ(driver.buttons.size(), 2);
    EXPECT_TRUE(driver.buttons.contains("Обновить и перезапустить"));
    EXPECT_TRUE(driver.buttons.contains("Позже"));
    EXPECT_EQ(driver.defaultButton, QString("Обновить и перезапустить"));
}

}  // namespace
}  // namespace koravel::ui
