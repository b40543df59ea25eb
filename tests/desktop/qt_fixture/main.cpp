// A window titled "Koravel Qt fixture" with two line edits: "plain" (focused)
// and "secret" (a password field). Arguments: the plain field's first text,
// and "--report=<file>" to have it written to that file when it gets the
// focus and after every change (and the password field's text to
// <file>.secret after every change of it).

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QString text, report;
    for (const QString& argument : application.arguments().mid(1)) {
        if (argument.startsWith("--report="))
            report = argument.mid(9);
        else
            text = argument;
    }
    QWidget window;
    window.setWindowTitle("Koravel Qt fixture");
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QLineEdit(&window);
    plain->setAccessibleName("plain");
    plain->setText(text);
    auto* secret = new QLineEdit(&window);
    secret->setAccessibleName("secret");
    secret->setEchoMode(QLineEdit::Password);
    secret->setText("hunter2");
    layout->addWidget(plain);
    layout->addWidget(secret);
    if (!report.isEmpty()) {
        auto writeTo = [](const QString& path, const QString& now) {
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(now.toUtf8());
                file.commit();
            }
        };
        auto write = [report, writeTo](const QString& now) { writeTo(report, now); };
        QObject::connect(plain, &QLineEdit::textChanged, write);
        QObject::connect(secret, &QLineEdit::textChanged, [report, writeTo](const QString& now) {
            writeTo(report + ".secret", now);
        });
        // The file appears once the field has the keyboard focus: ready to type.
        QObject::connect(&application, &QApplication::focusChanged,
                         [plain, write](QWidget*, QWidget* now) {
                             if (now == plain) write(plain->text());
                         });
    }
    window.resize(400, 120);
    window.show();
    window.activateWindow();
    plain->setFocus();
    return application.exec();
}
