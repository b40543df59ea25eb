#include "ui/qt/alert.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace koravel::ui {

int runAlert(const Alert& alert, const QIcon& icon) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return -1;

    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Koravel"));
    // Messages are shown as written, never interpreted as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(alert.messageText));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    if (!icon.isNull()) box.setIconPixmap(icon.pixmap(64, 64));
    // The message is the headline, the informative text explains it.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    // Long instructions read better in a wider box than Qt's narrow default.
    if (alert.informativeText.size() > 160) {
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setMinimumWidth(440);
        }
    }

    std::vector<QAbstractButton*> buttons;
    if (alert.buttons.empty()) {
        buttons.push_back(box.addButton(QMessageBox::Ok));
    } else {
        for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
            const QString text = QString::fromStdString(alert.buttons[i]);
            buttons.push_back(
                box.addButton(text, i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
        }
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    box.setEscapeButton(buttons.back());
    box.exec();

    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    }
    return static_cast<int>(buttons.size()) - 1;
}

}  // namespace koravel::ui
