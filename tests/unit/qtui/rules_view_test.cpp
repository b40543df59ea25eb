#include "ui/qt/rules_view.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "tests/unit/qtui/qt_fixture.h"
#include "ui/qt/engine_status_line.h"
#include "ui/qt/settings_view.h"
#include "ui/qt/settings_window.h"
#include "ui/qt/widgets.h"

namespace koravel::ui {
namespace {

using namespace testing;

class RulesViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        application();
        auto owned = std::make_unique<FakeSettingsModel>();
        model = owned.get();
        model->running_ = {app("org.example.zeta", "Zeta"), app("local.ardel.Koravel", "Koravel"),
                           app("org.example.alpha", "alpha"),
                           app("com.1password.1password", "1Password")};
        window = std::make_unique<QtSettingsWindow>(std::move(owned));
        window->show();
        window->view().setShowRules(true);
        settle();
    }

    RulesView& rules() { return *window->view().rules(); }

    void press(QWidget* target, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        settle();
    }

    void type(const QString& text) {
        rules().wordField()->setFocus();
        rules().wordField()->setText(text);
    }

    QStringList rowTexts() {
        settle();
        return visibleTexts(&rules());
    }

    FakeSettingsModel* model = nullptr;
    std::unique_ptr<QtSettingsWindow> window;
};

TEST_F(RulesViewTest, SheetShowsItsHeaderPagesAndFootnote) {
    const QStringList texts = visibleTexts(&rules());
    for (const char* expected :
         {"Личные правила", "Настройте исправление под свой рабочий день.", "Готово", "Программы",
          "Слова", "Запуск", "Клавиши",
          "Правила и словарь хранятся только на этом компьютере. Парольные поля и защищённый ввод "
          "всегда пропускаются.",
          "Выберите запущенную программу и задайте её режим. Глобальный переключатель автоматики "
          "всё равно должен быть включён.",
          "Программа", "Сохранённые правила", "Пока используются стандартные режимы."}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_EQ(rules().pagePicker()->accessibleName(), QString("Раздел"));

    struct PageTexts {
        int page;
        std::vector<const char*> texts;
    };
    const PageTexts pages[] = {
        {RulesView::words,
         {"Знакомые слова", "Не исправлять",
          "Названия и термины, которые можно получать при исправлении раскладки. Ручное "
          "исправление незнакомого слова запоминается здесь.",
          "Например, название компании", "Добавить", "Личный словарь пока пуст."}},
        {RulesView::launch,
         {"Запускать при входе в систему",
          "При входе приложение останется в области уведомлений."}},
        {RulesView::keys,
         {"Исправить выделение или последнее слово", "Двойной Shift", "Ctrl+Alt+Пробел",
          "Сочетания действуют в любой раскладке. Используется только выбранное сочетание.",
          "Отменять последнее исправление по Ctrl+Alt+Z",
          "Отмена работает, пока текст поля не изменился. Она также доступна в меню Koravel."}},
    };
    for (const PageTexts& page : pages) {
        rules().pagePicker()->segment(page.page)->click();
        EXPECT_EQ(rules().page(), page.page);
        const QStringList shown = rowTexts();
        for (const char* expected : page.texts) {
            EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << expected;
        }
    }
}

TEST_F(RulesViewTest, ProgramPickerListsRunningAppsSortedWithoutThisProgram) {
    model->appModes_ = {{"org.example.notrunning", AppCorrectionMode::manual}};
    model->notify();
    EXPECT_EQ(comboTexts(rules().programPicker()),
              (QStringList{"Выберите программу", "1Password", "alpha", "org.example.notrunning",
                           "Zeta"}));
    EXPECT_EQ(rules().programPicker()->currentIndex(), 0);
    EXPECT_TRUE(rules().modePicker()->isHidden() || !rules().modePicker()->isVisibleTo(&rules()));
    EXPECT_FALSE(rules().protectedNote()->isVisibleTo(&rules()));
}

TEST_F(RulesViewTest, ModePickerReadsAndSetsTheSavedMode) {
    model->appModes_ = {{"org.example.alpha", AppCorrectionMode::disabled}};
    model->notify();
    choose(rules().programPicker(), "alpha");
    EXPECT_EQ(rules().selectedBundle(), "org.example.alpha");
    ASSERT_TRUE(rules().modePicker()->isVisibleTo(&rules()));
    EXPECT_EQ(comboTexts(rules().modePicker()), (QStringList{"По умолчанию", "Автоматика разрешена",
                                                             "Только вручную", "Не исправлять"}));
    EXPECT_EQ(rules().modePicker()->currentText(), QString("Не исправлять"));
    EXPECT_EQ(rules().bundleLabel()->text(), QString("org.example.alpha"));

    choose(rules().modePicker(), "Только вручную");
    EXPECT_EQ(model->calls.back(), "setMode(manual, org.example.alpha)");
    EXPECT_EQ(rules().modePicker()->currentText(), QString("Только вручную"));

    choose(rules().modePicker(), "По умолчанию");
    EXPECT_EQ(model->calls.back(), "setMode(default, org.example.alpha)");
    EXPECT_EQ(rules().modePicker()->currentText(), QString("По умолчанию"));
    EXPECT_TRUE(rowTexts().contains("Пока используются стандартные режимы."));
}

TEST_F(RulesViewTest, PasswordManagerHidesTheModePicker) {
    choose(rules().programPicker(), "1Password");
    EXPECT_TRUE(rules().protectedNote()->isVisibleTo(&rules()));
    EXPECT_EQ(rules().protectedNote()->text(),
              QString("В этом менеджере паролей исправление всегда отключено, включая ручное."));
    EXPECT_FALSE(rules().modePicker()->isVisibleTo(&rules()));
}

TEST_F(RulesViewTest, SavedRulesAreSortedAndResetRemovesThem) {
    model->appModes_ = {{"org.b", AppCorrectionMode::manual},
                        {"com.z", AppCorrectionMode::automatic},
                        {"org.a", AppCorrectionMode::disabled}};
    model->notify();
    QStringList shown = rowTexts();
    const auto at = [&](const char* text) { return shown.indexOf(QString::fromUtf8(text)); };
    ASSERT_GE(at("com.z"), 0);
    EXPECT_LT(at("com.z"), at("org.a"));
    EXPECT_LT(at("org.a"), at("org.b"));
    EXPECT_TRUE(shown.contains("Автоматика разрешена"));

    // Reset from the row itself: the row goes while its button is being clicked.
    const auto resets = rules().findChildren<QPushButton*>();
    QPushButton* reset = nullptr;
    for (QPushButton* candidate : resets) {
        if (candidate->text() == "Сбросить" && candidate->isVisibleTo(&rules())) {
            reset = candidate;
            break;
        }
    }
    ASSERT_NE(reset, nullptr);
    reset->click();
    EXPECT_EQ(model->calls.back(), "setMode(default, com.z)");
    shown = rowTexts();
    EXPECT_FALSE(shown.contains("com.z"));
    EXPECT_TRUE(shown.contains("org.a"));

    // A rule removed elsewhere disappears with the next refresh.
    model->appModes_.erase("org.a");
    model->notify();
    EXPECT_FALSE(rowTexts().contains("org.a"));
}

TEST_F(RulesViewTest, RefusedWordKeepsTheTextAndShowsTheError) {
    rules().setPage(RulesView::words);
    type("два слова");
    press(rules().wordField(), Qt::Key_Return);
    EXPECT_EQ(model->calls.back(), "addKnownWord(два слова)");
    EXPECT_TRUE(rules().wordError());
    EXPECT_TRUE(rules().wordErrorLabel()->isVisibleTo(&rules()));
    EXPECT_EQ(rules().wordErrorLabel()->text(),
              QString("Введите одно слово без пробелов, не длиннее 100 символов."));
    EXPECT_EQ(rules().word(), QString("два слова"));
    // Return in the field adds; it does not close the sheet.
    EXPECT_TRUE(window->view().showRules());

    // Switching the list keeps text and error; the next add goes to the list shown.
    rules().dictionaryPicker()->segment(1)->click();
    EXPECT_FALSE(rules().knownWordMode());
    EXPECT_EQ(rules().word(), QString("два слова"));
    EXPECT_TRUE(rules().wordError());
    EXPECT_TRUE(rowTexts().contains(
        "Эти слова автоматика пропускает. Ручное исправление остаётся доступным."));
    type("Koravel");
    button(&rules(), "Добавить")->click();
    EXPECT_EQ(model->calls.back(), "addWord(Koravel)");
    EXPECT_FALSE(rules().wordError());
    EXPECT_FALSE(rules().wordErrorLabel()->isVisibleTo(&rules()));
    EXPECT_EQ(rules().word(), QString());
    EXPECT_TRUE(rowTexts().contains("Koravel"));
}

TEST_F(RulesViewTest, WordListsAreSortedAndDeleteFromTheirOwnList) {
    model->knownWords_ = {{u"яблоко", "ru"}, {u"apple", "en"}, {u"банан", "ru"}};
    model->ignoredWords_ = {u"ghbdtn", u"qwerty"};
    model->notify();
    rules().setPage(RulesView::words);
    QStringList shown = rowTexts();
    const auto at = [&](const char* text) { return shown.indexOf(QString::fromUtf8(text)); };
    ASSERT_GE(at("apple"), 0);
    EXPECT_LT(at("apple"), at("банан"));
    EXPECT_LT(at("банан"), at("яблоко"));
    EXPECT_TRUE(shown.contains("EN"));
    EXPECT_TRUE(shown.contains("RU"));
    EXPECT_FALSE(shown.contains("ghbdtn"));

    // Each row's delete button removes its own word from the list it stands in.
    auto deleteButtons = [&] {
        settle();
        std::vector<QAbstractButton*> found;
        for (QAbstractButton* b : rules().findChildren<QAbstractButton*>()) {
            if (b->text() == "Удалить" && b->isVisibleTo(&rules())) found.push_back(b);
        }
        return found;
    };
    ASSERT_EQ(deleteButtons().size(), 3u);
    deleteButtons()[1]->click();
    EXPECT_EQ(model->calls.back(), "removeKnownWord(банан)");
    EXPECT_FALSE(rowTexts().contains("банан"));

    rules().dictionaryPicker()->segment(1)->click();
    ASSERT_EQ(deleteButtons().size(), 2u);
    deleteButtons()[0]->click();
    EXPECT_EQ(model->calls.back(), "removeWord(ghbdtn)");

    // A word learned elsewhere shows up with the refresh.
    model->ignoredWords_ = {};
    model->notify();
    EXPECT_TRUE(rowTexts().contains("Личный словарь пока пуст."));
}

TEST_F(RulesViewTest, ReturnOutsideTheFieldMeansDone) {
    rules().setPage(RulesView::keys);
    rules().shortcutPicker()->setFocus();
    press(rules().shortcutPicker(), Qt::Key_Return);
    EXPECT_FALSE(window->view().showRules());
}

TEST_F(RulesViewTest, LaunchSwitchAndApprovalNote) {
    rules().setPage(RulesView::launch);
    EXPECT_FALSE(rules().approvalNote()->isVisibleTo(&rules()));
    rules().loginSwitch()->click();
    EXPECT_EQ(model->calls.back(), "setLogin(true)");
    EXPECT_TRUE(rules().loginSwitch()->isChecked());

    // A refused change shows the system's state again.
    model->loginFails_ = true;
    rules().loginSwitch()->click();
    EXPECT_EQ(model->calls.back(), "setLogin(false)");
    EXPECT_TRUE(rules().loginSwitch()->isChecked());

    model->loginNeedsApproval_ = true;
    model->notify();
    EXPECT_TRUE(rules().approvalNote()->isVisibleTo(&rules()));
    EXPECT_EQ(
        rules().approvalNote()->text(),
        QString(
            "Автозапуск Koravel выключен в настройках сеанса: включите его в списке автозапуска."));
}

TEST_F(RulesViewTest, TakenHotKeysShowTheErrorAndTheStoredValue) {
    rules().setPage(RulesView::keys);
    EXPECT_FALSE(rules().shortcutErrorLabel()->isVisibleTo(&rules()));
    model->correctionChordTaken_ = true;
    choose(rules().shortcutPicker(), "Ctrl+Alt+Пробел");
    EXPECT_EQ(model->calls.back(), "setShortcut(controlOptionSpace)");
    EXPECT_EQ(rules().shortcutPicker()->currentText(), QString("Двойной Shift"));
    EXPECT_TRUE(rules().shortcutErrorLabel()->isVisibleTo(&rules()));
    EXPECT_EQ(
        rules().shortcutErrorLabel()->text(),
        QString("Ctrl+Alt+Пробел занят другой программой. Выберите другое сочетание или освободите "
                "его."));

    // A following change that succeeds clears the message.
    rules().undoSwitch()->click();
    EXPECT_EQ(model->calls.back(), "setKeyboardUndo(true)");
    EXPECT_TRUE(rules().undoSwitch()->isChecked());
    EXPECT_FALSE(rules().shortcutErrorLabel()->isVisibleTo(&rules()));

    model->correctionChordTaken_ = false;
    choose(rules().shortcutPicker(), "Ctrl+Alt+Пробел");
    EXPECT_EQ(rules().shortcutPicker()->currentText(), QString("Ctrl+Alt+Пробел"));
    // The window's header follows too.
    EXPECT_EQ(window->view().shortcutLine()->text(), QString("Исправление: Ctrl+Alt+Пробел."));
}

TEST_F(RulesViewTest, TheInputMethodToggleKeyIsOfferedOnlyWhileTheEngineRuns) {
    rules().setPage(RulesView::keys);
    // No engine on the bus here: the window keeps the choice out of sight.
    EXPECT_TRUE(window->view().engineLine()->isHidden());
    EXPECT_FALSE(rules().toggleKeyBlock()->isVisibleTo(&rules()));

    rules().setToggleKeyShown(true);
    ASSERT_TRUE(rules().toggleKeyBlock()->isVisibleTo(&rules()));
    EXPECT_EQ(rules().toggleKeyPicker()->currentText(), QString("Alt+Shift"));
    choose(rules().toggleKeyPicker(), "Ctrl+Shift");
    EXPECT_EQ(model->calls.back(), "setToggleKey(control-shift)");
    choose(rules().toggleKeyPicker(), "Не переключать");
    EXPECT_EQ(model->calls.back(), "setToggleKey(none)");

    // The picker shows the stored choice, whoever changed it.
    model->toggleKey_ = LayoutToggleKey::controlShift;
    model->notify();
    EXPECT_EQ(rules().toggleKeyPicker()->currentText(), QString("Ctrl+Shift"));
}

}  // namespace
}  // namespace koravel::ui
