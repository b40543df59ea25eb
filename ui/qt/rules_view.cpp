#include "ui/qt/rules_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "main/base/platform_words.h"
#include "ui/qt/settings_view.h"
#include "ui/qt/theme.h"
#include "ui/qt/widgets.h"

namespace koravel::ui {
namespace {

QString qstr(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* note(const QString& text, QWidget* parent, const QColor& color = theme::secondaryText()) {
    QLabel* label = textLabel(text, 12, color, QFont::Normal, parent);
    label->setWordWrap(true);
    return label;
}

// A labelled pop-up picker; the label also names it for accessibility.
QComboBox* picker(const QString& label, QVBoxLayout* column, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(textLabel(label, 13, theme::text(), QFont::Normal, parent));
    auto* combo = new PopupPicker(parent);
    combo->setAccessibleName(label);
    combo->setMinimumWidth(240);
    row->addWidget(combo);
    row->addStretch(1);
    column->addLayout(row);
    return combo;
}

ToggleSwitch* switchRow(const QString& label, QVBoxLayout* column, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(textLabel(label, 13, theme::text(), QFont::Normal, parent));
    auto* toggle = new ToggleSwitch(theme::accent(), parent);
    toggle->setAccessibleName(label);
    row->addWidget(toggle);
    row->addStretch(1);
    column->addLayout(row);
    return toggle;
}

// A vertically scrolling list whose rows are replaced as a whole.
QVBoxLayout* scrollingList(QVBoxLayout* column, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 0.22); border-radius: 4px;"
        " min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    auto* inner = new QWidget(scroll);
    auto* rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 8, 0);
    rows->setSpacing(12);
    scroll->setWidget(inner);
    // setWidget() turns the background on; the list sits on the sheet.
    inner->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    return rows;
}

void clearList(QVBoxLayout* rows) {
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The row may hold the button being clicked: delete it afterwards.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

QWidget* listRow(const QString& text, const QString& detail, bool monospaced,
                 const QString& buttonText, std::function<void()> action, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel* main = textLabel(text, 13, theme::text(), QFont::Normal, row);
    main->setWordWrap(false);
    main->setTextFormat(Qt::PlainText);
    if (monospaced) main->setFont(monospaceFont(12));
    main->setMaximumWidth(380);
    main->setText(main->fontMetrics().elidedText(text, Qt::ElideMiddle, 380));
    main->setToolTip(text);
    layout->addWidget(main);
    if (!detail.isEmpty()) {
        QLabel* second = textLabel(detail, 11, theme::secondaryText(), QFont::Normal, row);
        layout->addWidget(second);
    }
    layout->addStretch(1);
    auto* button = new QPushButton(buttonText, row);
    styleButton(button, ButtonLook::plain);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, row, std::move(action));
    layout->addWidget(button);
    return row;
}

}  // namespace

RulesView::RulesView(SettingsViewModel& model, std::function<void()> close, QWidget* parent)
    : QWidget(parent), model_(model), close_(std::move(close)) {
    setObjectName(QStringLiteral("rulesView"));
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(20);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(
        textLabel(QStringLiteral("Личные правила"), 24, theme::text(), QFont::DemiBold, this));
    titles->addWidget(textLabel(QStringLiteral("Настройте исправление под свой рабочий день."), 13,
                                theme::secondaryText(), QFont::Normal, this));
    header->addLayout(titles, 1);
    auto* done = new QPushButton(QStringLiteral("Готово"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    styleButton(done, ButtonLook::prominent);
    done->setCursor(Qt::PointingHandCursor);
    connect(done, &QPushButton::clicked, this, [this] { close_(); });
    header->addWidget(done, 0, Qt::AlignTop);
    column->addLayout(header);

    pagePicker_ = new SegmentedControl({QStringLiteral("Программы"), QStringLiteral("Слова"),
                                        QStringLiteral("Запуск"), QStringLiteral("Клавиши")},
                                       this);
    pagePicker_->setAccessibleName(QStringLiteral("Раздел"));
    connect(pagePicker_, &SegmentedControl::activated, this, &RulesView::setPage);
    column->addWidget(pagePicker_);

    pages_ = new QStackedWidget(this);
    pages_->addWidget(buildPrograms());
    pages_->addWidget(buildWords());
    pages_->addWidget(buildLaunch());
    pages_->addWidget(buildKeys());
    column->addWidget(pages_, 1);

    QLabel* footnote =
        textLabel(qstr(kWords.rulesFootnote), 11, theme::secondaryText(), QFont::Normal, this);
    footnote->setWordWrap(true);
    column->addWidget(footnote);

    sync();
}

QWidget* RulesView::buildPrograms() {
    auto* page = new QWidget(pages_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    column->addWidget(
        note(QStringLiteral("Выберите запущенную программу и задайте её режим. "
                            "Глобальный переключатель автоматики всё равно должен быть "
                            "включён."),
             page));
    programPicker_ = picker(QStringLiteral("Программа"), column, page);
    connect(programPicker_, &QComboBox::activated, this, [this](int index) {
        setSelectedBundle(programPicker_->itemData(index).toString().toStdString());
    });

    protectedNote_ = note(
        QStringLiteral("В этом менеджере паролей исправление всегда отключено, включая ручное."),
        page);
    column->addWidget(protectedNote_);

    modeBlock_ = new QWidget(page);
    auto* modeColumn = new QVBoxLayout(modeBlock_);
    modeColumn->setContentsMargins(0, 0, 0, 0);
    modeColumn->setSpacing(4);
    modePicker_ = picker(QStringLiteral("Режим"), modeColumn, modeBlock_);
    modePicker_->addItem(QStringLiteral("По умолчанию"), QStringLiteral("default"));
    for (AppCorrectionMode mode : kAllAppCorrectionModes) {
        modePicker_->addItem(qstr(title(mode)), qstr(rawValue(mode)));
    }
    connect(modePicker_, &QComboBox::activated, this, [this](int index) {
        model_.setMode(modePicker_->itemData(index).toString().toStdString(), selectedBundle_);
        sync();
    });
    bundleLabel_ = textLabel({}, 11, theme::secondaryText(), QFont::Normal, modeBlock_);
    bundleLabel_->setFont(monospaceFont(11));
    bundleLabel_->setTextFormat(Qt::PlainText);
    modeColumn->addWidget(bundleLabel_);
    column->addWidget(modeBlock_);

    column->addWidget(divider(page));
    column->addWidget(
        textLabel(QStringLiteral("Сохранённые правила"), 13, theme::text(), QFont::DemiBold, page));
    savedRules_ = scrollingList(column, page);
    return page;
}

QWidget* RulesView::buildWords() {
    auto* page = new QWidget(pages_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    dictionaryPicker_ = new SegmentedControl(
        {QStringLiteral("Знакомые слова"), QStringLiteral("Не исправлять")}, page);
    dictionaryPicker_->setAccessibleName(QStringLiteral("Словарь"));
    connect(dictionaryPicker_, &SegmentedControl::activated, this,
            [this](int index) { setKnownWordMode(index == 0); });
    column->addWidget(dictionaryPicker_);
    explanation_ = note({}, page);
    column->addWidget(explanation_);

    auto* input = new QHBoxLayout;
    input->setSpacing(8);
    wordField_ = new QLineEdit(page);
    wordField_->setPlaceholderText(QStringLiteral("Например, название компании"));
    wordField_->setClearButtonEnabled(false);
    connect(wordField_, &QLineEdit::returnPressed, this, &RulesView::addWord);
    input->addWidget(wordField_, 1);
    auto* add = new QPushButton(QStringLiteral("Добавить"), page);
    styleButton(add, ButtonLook::plain);
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QPushButton::clicked, this, &RulesView::addWord);
    input->addWidget(add);
    column->addLayout(input);

    wordErrorLabel_ =
        note(QStringLiteral("Введите одно слово без пробелов, не длиннее 100 символов."), page,
             theme::orange());
    column->addWidget(wordErrorLabel_);
    wordList_ = scrollingList(column, page);
    return page;
}

QWidget* RulesView::buildLaunch() {
    auto* page = new QWidget(pages_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    loginSwitch_ = switchRow(qstr(kWords.launchAtLogin), column, page);
    connect(loginSwitch_, &ToggleSwitch::clicked, this, [this](bool on) {
        model_.setLogin(on);
        sync();
    });
    column->addWidget(note(qstr(kWords.launchNote), page));
    approvalNote_ = note(qstr(kWords.loginApproval), page, theme::orange());
    column->addWidget(approvalNote_);
    column->addStretch(1);
    return page;
}

QWidget* RulesView::buildKeys() {
    auto* page = new QWidget(pages_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    shortcutPicker_ =
        picker(QStringLiteral("Исправить выделение или последнее слово"), column, page);
    shortcutPicker_->setMinimumWidth(160);
    for (CorrectionShortcut shortcut : kAllCorrectionShortcuts) {
        shortcutPicker_->addItem(qstr(title(shortcut)), qstr(rawValue(shortcut)));
    }
    connect(shortcutPicker_, &QComboBox::activated, this, [this](int index) {
        model_.setShortcut(kAllCorrectionShortcuts.at(static_cast<std::size_t>(index)));
        sync();
    });
    column->addWidget(note(qstr(kWords.keysNote), page));
    undoSwitch_ =
        switchRow(QStringLiteral("Отменять последнее исправление по ") + qstr(kWords.undoChord),
                  column, page);
    connect(undoSwitch_, &ToggleSwitch::clicked, this, [this](bool on) {
        model_.setKeyboardUndo(on);
        sync();
    });
    column->addWidget(note(
        QStringLiteral("Отмена работает, пока текст поля не изменился. Она также доступна в ") +
            qstr(kWords.menuName) + QStringLiteral("."),
        page));
    shortcutErrorLabel_ = note({}, page, theme::orange());
    shortcutErrorLabel_->setTextFormat(Qt::PlainText);
    column->addWidget(shortcutErrorLabel_);

    toggleKeyBlock_ = new QWidget(page);
    auto* toggleColumn = new QVBoxLayout(toggleKeyBlock_);
    toggleColumn->setContentsMargins(0, 8, 0, 0);
    toggleColumn->setSpacing(8);
    toggleKeyPicker_ =
        picker(QStringLiteral("Переключать раскладку EN/RU"), toggleColumn, toggleKeyBlock_);
    toggleKeyPicker_->setMinimumWidth(160);
    for (LayoutToggleKey key : kAllLayoutToggleKeys)
        toggleKeyPicker_->addItem(qstr(title(key)), qstr(rawValue(key)));
    connect(toggleKeyPicker_, &QComboBox::activated, this, [this](int index) {
        model_.setToggleKey(kAllLayoutToggleKeys.at(static_cast<std::size_t>(index)));
        sync();
    });
    toggleColumn->addWidget(
        note(QStringLiteral("Это собственный переключатель раскладки источника ввода "
                            "«Русская и английская — Koravel» в GNOME на Wayland. Раскладки "
                            "системы и её сочетания клавиш он не меняет."),
             toggleKeyBlock_));
    toggleKeyBlock_->hide();
    column->addWidget(toggleKeyBlock_);
    column->addStretch(1);
    return page;
}

void RulesView::setToggleKeyShown(bool shown) {
    toggleKeyBlock_->setVisible(shown);
}

void RulesView::setPage(int page) {
    if (page < programs || page > keys) return;
    page_ = page;
    sync();
}

void RulesView::setSelectedBundle(const std::string& bundle) {
    selectedBundle_ = bundle;
    sync();
}

QString RulesView::word() const {
    return wordField_->text();
}

void RulesView::setKnownWordMode(bool known) {
    knownWordMode_ = known;
    sync();
}

void RulesView::addWord() {
    const std::u16string typed = wordField_->text().toStdU16String();
    const bool accepted = knownWordMode_ ? model_.addKnownWord(typed) : model_.addWord(typed);
    wordError_ = !accepted;
    if (accepted) wordField_->clear();
    sync();
}

void RulesView::sync() {
    pagePicker_->setCurrent(page_);
    pages_->setCurrentIndex(page_);
    switch (page_) {
        case programs:
            syncPrograms();
            break;
        case words:
            syncWords();
            break;
        case launch:
            syncLaunch();
            break;
        case keys:
            syncKeys();
            break;
    }
}

void RulesView::syncPrograms() {
    const AppModes modes = model_.appModes();
    std::vector<AppChoice> apps =
        runningApps(model_.runningApplications(), model_.mainBundleIdentifier(), modes);
    // A chosen application that has quit stays chosen and shown.
    if (!selectedBundle_.empty() &&
        std::none_of(apps.begin(), apps.end(),
                     [&](const AppChoice& app) { return app.id == selectedBundle_; })) {
        apps.push_back({selectedBundle_, qstr(selectedBundle_)});
    }
    if (apps != shownApps_ || programPicker_->count() == 0) {
        programPicker_->clear();
        programPicker_->addItem(QStringLiteral("Выберите программу"), QString());
        for (const AppChoice& app : apps)
            programPicker_->addItem(app.name, qstr(app.id));
        shownApps_ = std::move(apps);
    }
    programPicker_->setCurrentIndex(std::max(0, programPicker_->findData(qstr(selectedBundle_))));

    const bool isProtected = CorrectionPreferences::protectedApps().contains(selectedBundle_);
    protectedNote_->setVisible(isProtected);
    modeBlock_->setVisible(!isProtected && !selectedBundle_.empty());
    if (!modeBlock_->isHidden()) {
        const auto saved = modes.find(selectedBundle_);
        const QString raw =
            saved == modes.end() ? QStringLiteral("default") : qstr(rawValue(saved->second));
        modePicker_->setCurrentIndex(std::max(0, modePicker_->findData(raw)));
        bundleLabel_->setText(qstr(selectedBundle_));
    }
    if (shownModes_ != modes) showSavedRules(modes);
}

void RulesView::showSavedRules(const AppModes& modes) {
    clearList(savedRules_);
    QWidget* list = savedRules_->parentWidget();
    if (modes.empty()) {
        savedRules_->addWidget(note(QStringLiteral("Пока используются стандартные режимы."), list));
    }
    // The map is ordered by identifier already.
    for (const auto& [id, mode] : modes) {
        const std::string bundle = id;
        savedRules_->addWidget(listRow(
            qstr(id), qstr(title(mode)), false, QStringLiteral("Сбросить"),
            [this, bundle] {
                model_.setMode("default", bundle);
                sync();
            },
            list));
    }
    savedRules_->addStretch(1);
    shownModes_ = modes;
}

void RulesView::syncWords() {
    dictionaryPicker_->setCurrent(knownWordMode_ ? 0 : 1);
    explanation_->setText(
        knownWordMode_
            ? QStringLiteral(
                  "Названия и термины, которые можно получать при исправлении раскладки. "
                  "Ручное исправление незнакомого слова запоминается здесь.")
            : QStringLiteral(
                  "Эти слова автоматика пропускает. Ручное исправление остаётся доступным."));
    wordErrorLabel_->setVisible(wordError_);

    std::vector<std::pair<std::u16string, QString>> words;
    if (knownWordMode_) {
        for (const auto& [word, language] : model_.knownWords()) {
            words.emplace_back(word, qstr(language).toUpper());
        }
    } else {
        for (const std::u16string& word : model_.ignoredWords())
            words.emplace_back(word, QString());
    }
    if (shownWords_ != words) showWords(words);
}

void RulesView::showWords(const std::vector<std::pair<std::u16string, QString>>& words) {
    clearList(wordList_);
    QWidget* list = wordList_->parentWidget();
    if (words.empty()) {
        wordList_->addWidget(note(QStringLiteral("Личный словарь пока пуст."), list));
    }
    const bool known = knownWordMode_;
    for (const auto& [word, language] : words) {
        const std::u16string entry = word;
        wordList_->addWidget(listRow(
            QString::fromStdU16String(word), language, false, QStringLiteral("Удалить"),
            [this, entry, known] {
                if (known) {
                    model_.removeKnownWord(entry);
                } else {
                    model_.removeWord(entry);
                }
                sync();
            },
            list));
    }
    wordList_->addStretch(1);
    shownWords_ = words;
}

void RulesView::syncLaunch() {
    loginSwitch_->setChecked(model_.launchAtLogin());
    approvalNote_->setVisible(model_.loginNeedsApproval());
}

void RulesView::syncKeys() {
    const auto shortcut = std::find(kAllCorrectionShortcuts.begin(), kAllCorrectionShortcuts.end(),
                                    model_.correctionShortcut());
    shortcutPicker_->setCurrentIndex(static_cast<int>(shortcut - kAllCorrectionShortcuts.begin()));
    undoSwitch_->setChecked(model_.keyboardUndo());
    const auto toggle =
        std::find(kAllLayoutToggleKeys.begin(), kAllLayoutToggleKeys.end(), model_.toggleKey());
    toggleKeyPicker_->setCurrentIndex(static_cast<int>(toggle - kAllLayoutToggleKeys.begin()));
    const QString error = QString::fromStdString(model_.shortcutError());
    shortcutErrorLabel_->setText(error);
    shortcutErrorLabel_->setVisible(!error.isEmpty());
}

void RulesView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Return in the word field adds the word; anywhere else it means "Готово".
    if (focusWidget() == wordField_) return;
    close_();
}

void RulesView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    p.setBrush(theme::ink());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace koravel::ui
