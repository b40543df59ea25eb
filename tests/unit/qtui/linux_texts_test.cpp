// Every text the Linux build shows in its window and sheet speaks of Linux:
// no other system's names, keys or programs, in any state of the views; and
// no text in the sources says them, except the other platform's own table.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "tests/support/foreign_words.h"
#include "tests/unit/qtui/qt_fixture.h"
#include "ui/qt/rules_view.h"
#include "ui/qt/settings_view.h"
#include "ui/qt/settings_window.h"

namespace koravel::ui {
namespace {

using namespace testing;

// Every text a widget under `root` carries, shown now or in another state:
// labels, buttons, picker entries, placeholders, tool tips, accessible names.
QStringList allTexts(const QWidget* root) {
    QStringList texts{root->windowTitle()};
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        texts << widget->toolTip() << widget->accessibleName();
        if (auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
        if (auto* button = qobject_cast<const QAbstractButton*>(widget)) texts << button->text();
        if (auto* edit = qobject_cast<const QLineEdit*>(widget)) texts << edit->placeholderText();
        if (auto* combo = qobject_cast<const QComboBox*>(widget)) texts << comboTexts(combo);
    }
    texts.removeAll(QString());
    return texts;
}

void expectLinuxOnly(const QStringList& texts, const char* state) {
    for (const QString& text : texts) {
        const std::optional<std::string> word = koravel::testing::foreignWord(text.toStdString());
        EXPECT_FALSE(word) << state << ": \"" << text.toStdString() << "\" says " << *word;
    }
}

TEST(LinuxTexts, WindowAndSheetInEveryState) {
    application();
    auto owned = std::make_unique<FakeSettingsModel>();
    FakeSettingsModel* model = owned.get();
    QtSettingsWindow window(std::move(owned));
    window.show();
    SettingsView& view = window.view();
    settle();
    expectLinuxOnly(allTexts(&view), "ready");
    const QStringList shown = allTexts(&view);
    for (const char* linux :
         {"РАЗРЕШЕНИЯ LINUX", "Специальные возможности", "Мониторинг клавиатуры", "RU ↔ EN · LINUX",
          "Только на этом компьютере"}) {
        EXPECT_TRUE(shown.contains(QString::fromUtf8(linux))) << linux;
    }

    model->accessibility_ = false;
    model->monitoring_ = false;
    model->paused_ = true;
    model->correctionShortcut_ = CorrectionShortcut::controlOptionSpace;
    model->loginNeedsApproval_ = true;
    model->notify();
    settle();
    expectLinuxOnly(allTexts(&view), "permissions missing, paused");

    view.setShowRules(true);
    settle();
    RulesView& rules = *view.rules();
    for (int page = RulesView::programs; page <= RulesView::keys; ++page) {
        rules.setPage(page);
        for (bool known : {true, false}) {
            rules.setKnownWordMode(known);
            settle();
            expectLinuxOnly(allTexts(&rules), "a page of the sheet");
        }
    }
    EXPECT_TRUE(allTexts(&rules).contains(QString::fromUtf8("Запускать при входе в систему")));
    EXPECT_TRUE(comboTexts(rules.shortcutPicker()).contains(QString::fromUtf8("Ctrl+Alt+Пробел")));
}

#ifdef KORAVEL_SOURCE_DIR
// The string literals of the program's sources that hold Russian text or a
// key symbol are the texts it shows; the other platform's word table is the
// one place where its words belong.
TEST(LinuxTexts, NoSourceTextNamesAnotherSystem) {
    namespace fs = std::filesystem;
    const std::regex literal(R"("(?:[^"\\\n]|\\.)*")");
    int scanned = 0;
    for (const char* folder : {"main", "ui", "app"}) {
        for (const auto& entry :
             fs::recursive_directory_iterator(fs::path(KORAVEL_SOURCE_DIR) / folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".cpp" && extension != ".h") continue;
            std::ifstream in(entry.path());
            std::string source((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
            // The other platform's table: from its opening to the first "};".
            if (size_t mac = source.find("kMacWords{"); mac != std::string::npos)
                source.erase(mac, source.find("};", mac) - mac);
            int line = 1;
            size_t counted = 0;
            for (auto it = std::sregex_iterator(source.begin(), source.end(), literal);
                 it != std::sregex_iterator(); ++it) {
                const std::string text = it->str();
                const bool russian = text.find("\xD0") != std::string::npos ||
                                     text.find("\xD1") != std::string::npos;
                const bool symbol = text.find("\xE2\x8C") != std::string::npos;  // ⌘ ⌥ ⌃
                if (!russian && !symbol) continue;
                ++scanned;
                line += int(std::count(source.begin() + long(counted),
                                       source.begin() + long(it->position()), '\n'));
                counted = size_t(it->position());
                if (auto word = koravel::testing::foreignWord(text))
                    ADD_FAILURE() << entry.path().string() << ":" << line << ": " << text
                                  << " says " << *word;
            }
        }
    }
    EXPECT_GT(scanned, 100) << "the sources' texts were found";
}
#endif

}  // namespace
}  // namespace koravel::ui
