#include "ui/qt/settings_view.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "main/base/platform_words.h"
#include "ui/qt/engine_status_line.h"
#include "ui/qt/rules_view.h"
#include "ui/qt/symbols.h"
#include "ui/qt/theme.h"
#include "ui/qt/widgets.h"

namespace koravel::ui {
namespace {

QString qstr(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString css(const QColor& c) {
    return c.name(QColor::HexArgb);
}

// Dims the page while the rules sheet is open and takes its clicks.
class SheetOverlay final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 120));
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

QPushButton* sidebarButton(const QString& text, const char* symbol, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    styleButton(button, ButtonLook::sidebar);
    button->setIcon(QIcon(symbolPixmap(symbol, 16, theme::secondaryText(), 2.0)));
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

void applyDarkLook(QWidget* root) {
    QPalette palette = root->palette();
    const QColor ink = theme::ink();
    const QColor field(38, 40, 47);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, ink);
        palette.setColor(group, QPalette::WindowText, theme::text());
        palette.setColor(group, QPalette::Base, field);
        palette.setColor(group, QPalette::AlternateBase, field.lighter(110));
        palette.setColor(group, QPalette::Text, theme::text());
        palette.setColor(group, QPalette::Button, QColor(48, 50, 58));
        palette.setColor(group, QPalette::ButtonText, theme::text());
        palette.setColor(group, QPalette::Highlight, theme::accent());
        palette.setColor(group, QPalette::HighlightedText, ink);
        palette.setColor(group, QPalette::PlaceholderText, theme::secondaryText());
        palette.setColor(group, QPalette::ToolTipBase, QColor(40, 42, 50));
        palette.setColor(group, QPalette::ToolTipText, theme::text());
        palette.setColor(group, QPalette::Light, QColor(70, 72, 80));
        palette.setColor(group, QPalette::Mid, QColor(58, 60, 68));
        palette.setColor(group, QPalette::Dark, QColor(20, 21, 26));
    }
    root->setPalette(palette);
    root->setAutoFillBackground(true);
}

void styleButton(QPushButton* button, ButtonLook look) {
    const QString accent = css(theme::accent());
    switch (look) {
        case ButtonLook::plain:
            button->setStyleSheet(
                QStringLiteral("QPushButton { background: rgba(255, 255, 255, 0.09);"
                               " border: 1px solid rgba(255, 255, 255, 0.13); border-radius: 6px;"
                               " padding: 4px 12px; color: white; }"
                               "QPushButton:hover { background: rgba(255, 255, 255, 0.15); }"
                               "QPushButton:pressed { background: rgba(255, 255, 255, 0.22); }"));
            break;
        case ButtonLook::prominent:
            button->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                               " border-radius: 6px; font-weight: 600; padding: 5px 16px; }"
                               "QPushButton:pressed { background: %3; }")
                    .arg(accent, css(theme::ink()), css(theme::accent().darker(115))));
            break;
        case ButtonLook::sidebar:
            button->setStyleSheet(QStringLiteral(
                "QPushButton { background: transparent; border: none; border-radius: 7px;"
                " text-align: left; padding: 7px 10px; color: rgba(255, 255, 255, 0.8); }"
                "QPushButton:hover { background: rgba(255, 255, 255, 0.06); }"));
            break;
        case ButtonLook::link:
            button->setStyleSheet(
                QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                               " padding: 0; font-weight: 600; }")
                    .arg(accent));
            break;
    }
}

SettingsView::SettingsView(SettingsViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(QStringLiteral("Koravel"));
    setFixedSize(kWidth, kHeight);
    applyDarkLook(this);

    content_ = new QWidget(this);
    auto* root = new QHBoxLayout(content_);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildSidebar());
    root->addWidget(buildOverview(), 1);
    content_->setGeometry(0, 0, kWidth, kHeight);

    sync();
    subscription_ = model_.observe([this] { sync(); });
}

SettingsView::~SettingsView() = default;

QWidget* SettingsView::buildSidebar() {
    auto* sidebar = new QWidget(content_);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(kSidebarWidth);
    sidebar->setAttribute(Qt::WA_StyledBackground);
    sidebar->setStyleSheet(QStringLiteral("#sidebar { background: rgba(0, 0, 0, 0.18); }"));
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(14, 26, 14, 18);
    column->setSpacing(4);

    auto* mark = new QHBoxLayout;
    mark->setContentsMargins(8, 0, 0, 18);
    mark->setSpacing(8);
    mark->addWidget(symbolLabel("shift.fill", 20, theme::accent(), sidebar));
    mark->addWidget(textLabel(QStringLiteral("Koravel"), 17, theme::text(), QFont::Bold, sidebar));
    mark->addStretch();
    column->addLayout(mark);

    // The overview is the page shown; its entry only marks that.
    auto* overview = new QWidget(sidebar);
    overview->setObjectName(QStringLiteral("overviewEntry"));
    overview->setAttribute(Qt::WA_StyledBackground);
    QColor selected = theme::accent();
    selected.setAlphaF(0.1f);
    overview->setStyleSheet(QStringLiteral("#overviewEntry { background: %1; border-radius: 7px; }")
                                .arg(css(selected)));
    auto* overviewRow = new QHBoxLayout(overview);
    overviewRow->setContentsMargins(10, 7, 10, 7);
    overviewRow->setSpacing(8);
    overviewRow->addWidget(symbolLabel("square.grid.2x2.fill", 16, theme::accent(), overview));
    overviewRow->addWidget(
        textLabel(QStringLiteral("Обзор"), 13, theme::accent(), QFont::DemiBold, overview), 1);
    column->addWidget(overview);

    QPushButton* rules =
        sidebarButton(QStringLiteral("Личные правила"), "slider.horizontal.3", sidebar);
    connect(rules, &QPushButton::clicked, this, [this] { setShowRules(true); });
    column->addWidget(rules);

    column->addStretch(1);

    auto* privacy = new QHBoxLayout;
    privacy->setContentsMargins(4, 0, 0, 12);
    privacy->setSpacing(8);
    QLabel* shield = symbolLabel("lock.shield", 18, theme::accent(), sidebar);
    privacy->addWidget(shield, 0, Qt::AlignTop);
    auto* privacyText = new QVBoxLayout;
    privacyText->setSpacing(2);
    QLabel* privacyTitle =
        textLabel(qstr(kWords.privacyTitle), 12, theme::text(), QFont::DemiBold, sidebar);
    privacyTitle->setWordWrap(true);
    privacyText->addWidget(privacyTitle);
    privacyText->addWidget(textLabel(QStringLiteral("Без отправки текста\nи истории ввода."), 11,
                                     theme::secondaryText(), QFont::Normal, sidebar));
    privacy->addLayout(privacyText, 1);
    column->addLayout(privacy);

    column->addWidget(divider(sidebar));
    QLabel* caption =
        textLabel(qstr(kWords.platformCaption), 10, theme::secondaryText(), QFont::Normal, sidebar);
    caption->setFont(monospaceFont(10));
    caption->setContentsMargins(8, 8, 0, 0);
    column->addWidget(caption);
    return sidebar;
}

QWidget* SettingsView::buildOverview() {
    auto* page = new QWidget(content_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(19);
    column->addWidget(buildHeader());
    column->addWidget(buildExample());
    column->addWidget(buildSettings());
    column->addWidget(buildPermissions());
    column->addWidget(buildFooter());
    column->addStretch(1);
    return page;
}

QWidget* SettingsView::buildHeader() {
    auto* header = new QWidget(content_);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(textLabel(QStringLiteral("Раскладка под контролем."), 26, theme::text(),
                               QFont::DemiBold, header));
    shortcutLine_ = textLabel({}, 13, theme::secondaryText(), QFont::Normal, header);
    shortcutLine_->setObjectName(QStringLiteral("shortcutLine"));
    texts->addWidget(shortcutLine_);
    row->addLayout(texts, 1);
    pill_ = new StatusPill(header);
    pill_->setObjectName(QStringLiteral("statusPill"));
    row->addWidget(pill_, 0, Qt::AlignTop);
    return header;
}

QWidget* SettingsView::buildExample() {
    auto* card = new Card(Card::Look::accentGradient, content_);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(24, 22, 24, 22);
    row->setSpacing(18);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(10);
    QLabel* caption = textLabel(QStringLiteral("ДВА НАЖАТИЯ. НУЖНЫЕ БУКВЫ."), 10, theme::accent(),
                                QFont::Normal, card);
    QFont spaced = monospaceFont(10);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    caption->setFont(spaced);
    texts->addWidget(caption);
    example_ = new ExampleText(QStringLiteral("ghbdtn, vbh"), card);
    example_->setObjectName(QStringLiteral("exampleText"));
    QFont large = example_->font();
    large.setPixelSize(34);
    large.setWeight(QFont::DemiBold);
    example_->setFont(large);
    example_->setStyleSheet(QStringLiteral("color: white;"));
    example_->setMinimumHeight(46);
    texts->addWidget(example_);

    auto* hints = new QHBoxLayout;
    hints->setSpacing(16);
    const std::pair<const char*, QString> labels[] = {
        {"selection.pin.in.out", QStringLiteral("Выделение → весь фрагмент")},
        {"text.cursor", QStringLiteral("Без выделения → последнее слово")},
    };
    for (const auto& [symbol, text] : labels) {
        auto* hint = new QHBoxLayout;
        hint->setSpacing(5);
        hint->addWidget(symbolLabel(symbol, 14, theme::secondaryText(), card));
        hint->addWidget(textLabel(text, 12, theme::secondaryText(), QFont::Normal, card));
        hints->addLayout(hint);
    }
    hints->addStretch(1);
    texts->addLayout(hints);
    row->addLayout(texts, 1);

    keyCap_ = new KeyCap(card);
    keyCap_->setObjectName(QStringLiteral("keyCap"));
    keyCap_->setToolTip(QStringLiteral("Показать пример преобразования"));
    keyCap_->setAccessibleName(QStringLiteral("Показать пример преобразования"));
    connect(keyCap_, &KeyCap::clicked, this, [this] { setConverted(!converted_); });
    row->addWidget(keyCap_, 0, Qt::AlignVCenter);
    return card;
}

QWidget* SettingsView::setting(const QString& title, const QString& subtitle, const char* icon,
                               ToggleSwitch*& toggle) {
    auto* row = new QWidget(content_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(13);
    auto* symbol = symbolLabel(icon, 20, theme::accent(), row);
    symbol->setFixedWidth(25);
    layout->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(textLabel(title, 14, theme::text(), QFont::DemiBold, row));
    QLabel* sub = textLabel(subtitle, 12, theme::secondaryText(), QFont::Normal, row);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    layout->addLayout(texts, 1);
    toggle = new ToggleSwitch(QColor(10, 132, 255), row);
    toggle->setAccessibleName(title);
    layout->addWidget(toggle);
    return row;
}

QWidget* SettingsView::buildSettings() {
    auto* card = new Card(Card::Look::faint, content_);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(setting(QStringLiteral("Автоисправление"),
                              QStringLiteral("RU ↔ EN по контексту последних слов. Проверка после "
                                             "пробела и короткой паузы."),
                              "sparkles", automatic_));
    automatic_->setObjectName(QStringLiteral("automaticSwitch"));
    connect(automatic_, &ToggleSwitch::clicked, this, [this](bool on) {
        model_.setAutomatic(on);
        sync();
    });
    QWidget* line = divider(card);
    column->addWidget(line);
    column->addWidget(setting(QStringLiteral("Поставить на паузу"),
                              QStringLiteral("Временно отключить исправление и горячие клавиши."),
                              "pause.circle", pause_));
    pause_->setObjectName(QStringLiteral("pauseSwitch"));
    connect(pause_, &ToggleSwitch::clicked, this, [this](bool on) {
        model_.setPaused(on);
        sync();
    });
    return card;
}

QWidget* SettingsView::buildPermissions() {
    auto* block = new QWidget(content_);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    QLabel* caption = textLabel(qstr(kWords.permissionsCaption), 10, theme::secondaryText(),
                                QFont::Normal, block);
    QFont mono = monospaceFont(10);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    caption->setFont(mono);
    header->addWidget(caption);
    header->addStretch(1);
    header->addWidget(textLabel(QStringLiteral("Текст остаётся на устройстве"), 12,
                                theme::secondaryText(), QFont::Normal, block));
    column->addLayout(header);

    auto* rows = new QHBoxLayout;
    rows->setSpacing(12);
    accessibilityRow_ = new PermissionRow(qstr(kWords.accessibilityPermission),
                                          QStringLiteral("Чтобы исправлять текст"), block);
    accessibilityRow_->setObjectName(QStringLiteral("accessibilityRow"));
    connect(accessibilityRow_, &PermissionRow::clicked, this, [this] { model_.permissions(); });
    monitoringRow_ = new PermissionRow(qstr(kWords.monitoringPermission),
                                       QStringLiteral("Чтобы распознавать ⇧⇧"), block);
    monitoringRow_->setObjectName(QStringLiteral("monitoringRow"));
    connect(monitoringRow_, &PermissionRow::clicked, this, [this] { model_.openMonitoring(); });
    rows->addWidget(accessibilityRow_, 1);
    rows->addWidget(monitoringRow_, 1);
    column->addLayout(rows);
    notices_ = textLabel({}, 12, theme::orange(), QFont::Normal, block);
    notices_->setObjectName(QStringLiteral("notices"));
    notices_->setTextFormat(Qt::PlainText);
    notices_->setWordWrap(true);
    column->addWidget(notices_);
    return block;
}

QWidget* SettingsView::buildFooter() {
    auto* footer = new QWidget(content_);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    QLabel* note =
        textLabel(QStringLiteral("Парольные поля пропускаются. В терминалах и редакторах "
                                 "кода автоматика по умолчанию отключена."),
                  11, theme::secondaryText(), QFont::Normal, footer);
    note->setWordWrap(true);
    auto* notes = new QVBoxLayout();
    notes->setSpacing(4);
    notes->addWidget(note);
    // The input method's own state, when it runs (GNOME on Wayland).
    engine_ = new EngineStatusLine(QDBusConnection::sessionBus(), footer);
    styleText(engine_, 11, theme::secondaryText(), QFont::Normal);
    notes->addWidget(engine_);
    row->addLayout(notes, 1);
    auto* help = new QPushButton(QStringLiteral("Инструкция ↗"), footer);
    styleButton(help, ButtonLook::link);
    help->setCursor(Qt::PointingHandCursor);
    connect(help, &QPushButton::clicked, this, [this] { model_.help(); });
    row->addWidget(help);
    return footer;
}

void SettingsView::setConverted(bool converted) {
    converted_ = converted;
    example_->changeText(converted ? QStringLiteral("привет, мир") : QStringLiteral("ghbdtn, vbh"));
}

void SettingsView::setShowRules(bool show) {
    if (show == showRules_) return;
    showRules_ = show;
    if (show) {
        overlay_ = new SheetOverlay(this);
        overlay_->setGeometry(rect());
        // A fresh sheet each time it is presented: its page, selection and
        // input start over.
        rules_ = new RulesView(
            model_, [this] { setShowRules(false); }, overlay_);
        rules_->move((kWidth - RulesView::kWidth) / 2, (kHeight - RulesView::kHeight) / 2);
        rules_->setToggleKeyShown(!engine_->isHidden());
        content_->setEnabled(false);
        overlay_->show();
        rules_->setFocus();
    } else {
        content_->setEnabled(true);
        // Closing may come from a click inside the sheet: delete it afterwards.
        overlay_->hide();
        overlay_->deleteLater();
        overlay_ = nullptr;
        rules_ = nullptr;
    }
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.setShown(true);
}

void SettingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_.setShown(false);
}

void SettingsView::sync() {
    shortcutLine_->setText(QStringLiteral("Исправление: ") +
                           qstr(title(model_.correctionShortcut())) + QStringLiteral("."));
    if (model_.paused()) {
        pill_->setState(QStringLiteral("Пауза"), theme::orange());
    } else if (!model_.accessibility() || !model_.monitoring()) {
        pill_->setState(QStringLiteral("Нужен доступ"), theme::orange());
    } else {
        pill_->setState(QStringLiteral("Готов к работе"), theme::green());
    }
    automatic_->setChecked(model_.automatic());
    pause_->setChecked(model_.paused());
    accessibilityRow_->setGranted(model_.accessibility());
    monitoringRow_->setGranted(model_.monitoring());
    QStringList notices;
    for (const std::string& notice : model_.notices())
        notices << QString::fromStdString(notice);
    notices_->setText(notices.join(QLatin1Char('\n')));
    notices_->setVisible(!notices.isEmpty());
    if (rules_) rules_->sync();
}

void SettingsView::mousePressEvent(QMouseEvent* event) {
    // The window moves when its background is dragged.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

}  // namespace koravel::ui
