#include "ui/qt/widgets.h"

#include <QButtonGroup>
#include <QEasingCurve>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "ui/qt/symbols.h"
#include "ui/qt/theme.h"

namespace koravel::ui {
namespace {

// Symbols are drawn at twice their size, so that they stay sharp on dense screens.
constexpr qreal kSymbolDensity = 2.0;

QString colorCss(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

// The ease-in-out timing curve: cubic Bézier (0.42, 0) – (0.58, 1).
QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

}  // namespace

QLabel* symbolLabel(std::string_view name, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    setSymbol(label, name, size, color);
    return label;
}

void setSymbol(QLabel* label, std::string_view name, int size, const QColor& color) {
    label->setPixmap(symbolPixmap(name, size, color, kSymbolDensity));
    label->setProperty("symbol",
                       QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

void styleText(QLabel* label, int pixelSize, const QColor& color, QFont::Weight weight) {
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(color)));
}

QLabel* textLabel(const QString& text, int pixelSize, const QColor& color, QFont::Weight weight,
                  QWidget* parent) {
    auto* label = new QLabel(text, parent);
    styleText(label, pixelSize, color, weight);
    return label;
}

QFont monospaceFont(int pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

ToggleSwitch::ToggleSwitch(const QColor& tint, QWidget* parent)
    : QAbstractButton(parent), tint_(tint) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? tint_ : QColor(255, 255, 255, 46));
    p.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        p.setPen(QPen(theme::accent(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}

SegmentedControl::SegmentedControl(const QStringList& segments, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        auto* button = new QPushButton(segments[i], this);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setObjectName(QStringLiteral("segment"));
        group_->addButton(button, static_cast<int>(i));
        layout->addWidget(button, 1);
    }
    group_->setExclusive(true);
    setCurrent(0);
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("segmented"));
    setStyleSheet(QStringLiteral(
        "#segmented { background: rgba(255, 255, 255, 0.07); border-radius: 7px; }"
        "QPushButton#segment { border: none; border-radius: 5px; padding: 5px 10px;"
        " color: rgba(255, 255, 255, 0.8); background: transparent; }"
        "QPushButton#segment:checked { background: rgba(255, 255, 255, 0.18); color: white; }"));
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedControl::activated);
}

int SegmentedControl::current() const {
    return group_->checkedId();
}

void SegmentedControl::setCurrent(int index) {
    if (QAbstractButton* button = group_->button(index)) button->setChecked(true);
}

QAbstractButton* SegmentedControl::segment(int index) const {
    return group_->button(index);
}

PopupPicker::PopupPicker(QWidget* parent) : QComboBox(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

QSize PopupPicker::sizeHint() const {
    const QSize base = QComboBox::sizeHint();
    return {base.width() + 12, std::max(base.height(), 26)};
}

void PopupPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(hasFocus() ? theme::accent() : QColor(255, 255, 255, 36), hasFocus() ? 1.5 : 1));
    p.setBrush(QColor(255, 255, 255, underMouse() ? 34 : 23));
    p.drawRoundedRect(box, 6, 6);
    p.setPen(theme::text());
    p.setFont(font());
    const QRectF textBox = box.adjusted(10, 0, -28, 0);
    p.drawText(
        textBox, Qt::AlignVCenter | Qt::AlignLeft,
        fontMetrics().elidedText(currentText(), Qt::ElideRight, static_cast<int>(textBox.width())));
    // Up and down chevrons, as a pop-up button shows.
    const qreal x = box.right() - 16;
    const qreal y = box.center().y();
    p.setPen(QPen(theme::secondaryText(), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(
        QPolygonF({QPointF(x - 3.5, y - 2), QPointF(x, y - 5.5), QPointF(x + 3.5, y - 2)}));
    p.drawPolyline(
        QPolygonF({QPointF(x - 3.5, y + 2), QPointF(x, y + 5.5), QPointF(x + 3.5, y + 2)}));
}

Card::Card(Look look, QWidget* parent) : QWidget(parent), look_(look) {}

void Card::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (look_) {
        case Look::accentGradient: {
            QLinearGradient gradient(box.topLeft(), box.bottomRight());
            QColor from = theme::accent();
            from.setAlphaF(0.17f);
            gradient.setColorAt(0, from);
            gradient.setColorAt(1, QColor(255, 255, 255, 10));
            p.setBrush(gradient);
            QColor outline = theme::accent();
            outline.setAlphaF(0.35f);
            p.setPen(QPen(outline, 1));
            p.drawRoundedRect(box, 16, 16);
            break;
        }
        case Look::faint:
            p.setPen(QPen(QColor(255, 255, 255, 18), 1));
            p.setBrush(QColor(255, 255, 255, 13));
            p.drawRoundedRect(box, 14, 14);
            break;
        case Look::subtle:
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 10));
            p.drawRoundedRect(box, 10, 10);
            break;
    }
}

StatusPill::StatusPill(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(22, 5, 12, 5);
    label_ = textLabel({}, 12, theme::text(), QFont::Medium, this);
    layout->addWidget(label_);
}

void StatusPill::setState(const QString& text, const QColor& dot) {
    if (label_->text() == text && dot_ == dot) return;
    label_->setText(text);
    setAccessibleName(text);
    dot_ = dot;
    update();
}

QString StatusPill::text() const {
    return label_->text();
}

void StatusPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.setBrush(QColor(255, 255, 255, 15));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(dot_);
    p.drawEllipse(QRectF(11, box.center().y() - 3, 6, 6));
}

KeyCap::KeyCap(QWidget* parent) : QAbstractButton(parent) {
    setText(QStringLiteral("× 2"));
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void KeyCap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -3);
    // The key's lower edge, then its face.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRoundedRect(box.translated(0, 2.5), 14, 14);
    p.setBrush(isDown() ? QColor(255, 255, 255, 34) : QColor(255, 255, 255, 24));
    p.setPen(QPen(QColor(255, 255, 255, underMouse() ? 70 : 40), 1));
    p.drawRoundedRect(box, 14, 14);
    paintSymbol(p, "shift", QRectF(box.center().x() - 13, box.top() + 9, 26, 26), theme::accent());
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(theme::text());
    p.drawText(QRectF(box.left(), box.top() + 38, box.width(), 20), Qt::AlignCenter, text());
}

ExampleText::ExampleText(const QString& text, QWidget* parent)
    : QLabel(text, parent), animation_(new QPropertyAnimation(this, "progress", this)) {
    animation_->setDuration(180);
    animation_->setEasingCurve(easeInOut());
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
}

void ExampleText::changeText(const QString& text) {
    if (text == this->text()) return;
    // A change during a fade starts from what is shown now.
    previous_ = progress_ < 0.5 ? previous_ : this->text();
    setText(text);
    animation_->stop();
    progress_ = 0.0;
    animation_->start();
}

void ExampleText::setProgress(qreal progress) {
    progress_ = progress;
    update();
}

void ExampleText::paintEvent(QPaintEvent* event) {
    if (progress_ >= 1.0 || previous_.isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const QRect box = contentsRect();
    p.setOpacity(1.0 - progress_);
    p.drawText(box, static_cast<int>(alignment()), previous_);
    p.setOpacity(progress_);
    p.drawText(box, static_cast<int>(alignment()), text());
}

PermissionRow::PermissionRow(const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent), subtitle_(subtitle) {
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(11);
    symbol_ = symbolLabel("plus.circle", 22, theme::accent(), this);
    layout->addWidget(symbol_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(title, 13, theme::text(), QFont::DemiBold, this));
    subtitleLabel_ = textLabel(subtitle, 11, theme::secondaryText(), QFont::Normal, this);
    texts->addWidget(subtitleLabel_);
    layout->addLayout(texts, 1);
    arrow_ = symbolLabel("arrow.up.right", 14, theme::secondaryText(), this);
    layout->addWidget(arrow_);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setGranted(false);
}

void PermissionRow::setGranted(bool granted) {
    if (initialised_ && granted_ == granted) return;
    initialised_ = true;
    granted_ = granted;
    if (granted) {
        setSymbol(symbol_, "checkmark.circle.fill", 22, theme::green());
        subtitleLabel_->setText(QStringLiteral("Доступ разрешён"));
    } else {
        setSymbol(symbol_, "plus.circle", 22, theme::accent());
        subtitleLabel_->setText(subtitle_);
    }
    setAccessibleDescription(subtitleLabel_->text());
    arrow_->setVisible(!granted);
}

QString PermissionRow::subtitleText() const {
    return subtitleLabel_->text();
}

bool PermissionRow::showsArrow() const {
    return !arrow_->isHidden();
}

void PermissionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 16), 1));
    p.setBrush(QColor(255, 255, 255, isDown() ? 26 : (underMouse() ? 20 : 12)));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    if (hasFocus()) {
        p.setPen(QPen(theme::accent(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
}

QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 0.09);"));
    return line;
}

}  // namespace koravel::ui
