// A window titled "Koravel Qt fixture" with two line edits: "plain" (focused,
// holding the first argument's text) and "secret" (a password field).

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Koravel Qt fixture");
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QLineEdit(&window);
    plain->setAccessibleName("plain");
    if (argc > 1) plain->setText(QString::fromUtf8(argv[1]));
    auto* secret = new QLineEdit(&window);
    secret->setAccessibleName("secret");
    secret->setEchoMode(QLineEdit::Password);
    secret->setText("hunter2");
    layout->addWidget(plain);
    layout->addWidget(secret);
    window.resize(400, 120);
    window.show();
    plain->setFocus();
    return application.exec();
}
