#pragma once

// Small controls of the settings window that Qt has no ready-made widget for:
// a switch, a segmented control, a rounded card, the status pill, the key cap,
// the example text with its cross-fade and the permission row.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <string_view>
#include <vector>

class QButtonGroup;
class QHBoxLayout;

namespace koravel::ui {

// A label showing a symbol at `size` logical pixels.
QLabel* symbolLabel(std::string_view name, int size, const QColor& color,
                    QWidget* parent = nullptr);
// Sets a label's symbol again (another name or colour).
void setSymbol(QLabel* label, std::string_view name, int size, const QColor& color);

// Gives a label a font size in pixels, a weight and a colour.
void styleText(QLabel* label, int pixelSize, const QColor& color, QFont::Weight weight);
// A label with a font size in pixels, a weight and a colour.
QLabel* textLabel(const QString& text, int pixelSize, const QColor& color,
                  QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);
QFont monospaceFont(int pixelSize);

// An on/off switch. `clicked(bool)` reports the user's flip; setChecked() is
// silent, so the owner can always show the model's value.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ToggleSwitch(const QColor& tint, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor tint_;
};

// Mutually exclusive segments; `activated(int)` reports the user's choice.
class SegmentedControl final : public QWidget {
    Q_OBJECT
  public:
    SegmentedControl(const QStringList& segments, QWidget* parent = nullptr);
    int current() const;
    void setCurrent(int index);
    QAbstractButton* segment(int index) const;

  signals:
    void activated(int index);

  private:
    QButtonGroup* group_;
};

// A rounded panel: the example card's accent gradient or a faint white fill.
class Card final : public QWidget {
  public:
    enum class Look { accentGradient, faint, subtle };
    explicit Card(Look look, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Look look_;
};

// A pop-up picker drawn like the window's other controls: a rounded field with
// the chosen entry and a chevron.
class PopupPicker final : public QComboBox {
    Q_OBJECT
  public:
    explicit PopupPicker(QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A 6 × 6 dot and a text in a capsule.
class StatusPill final : public QWidget {
  public:
    explicit StatusPill(QWidget* parent = nullptr);
    void setState(const QString& text, const QColor& dot);
    QString text() const;
    QColor dotColor() const { return dot_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* label_;
    QColor dot_;
};

// The 68 × 68 Shift key with "× 2".
class KeyCap final : public QAbstractButton {
    Q_OBJECT
  public:
    explicit KeyCap(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {68, 68}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A label whose text change cross-fades over 0.18 s, easing in and out. text()
// is the new text at once.
class ExampleText final : public QLabel {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)
  public:
    explicit ExampleText(const QString& text, QWidget* parent = nullptr);
    void changeText(const QString& text);
    qreal progress() const { return progress_; }
    void setProgress(qreal progress);
    const QPropertyAnimation& animation() const { return *animation_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString previous_;
    qreal progress_ = 1.0;
    QPropertyAnimation* animation_;
};

// One permission: a button over the whole row, granted or not.
class PermissionRow final : public QAbstractButton {
    Q_OBJECT
  public:
    PermissionRow(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    void setGranted(bool granted);
    bool granted() const { return granted_; }
    QString subtitleText() const;
    bool showsArrow() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString subtitle_;
    bool granted_ = false;
    bool initialised_ = false;
    QLabel* symbol_;
    QLabel* subtitleLabel_;
    QLabel* arrow_;
};

// A horizontal line.
QWidget* divider(QWidget* parent = nullptr);

}  // namespace koravel::ui
