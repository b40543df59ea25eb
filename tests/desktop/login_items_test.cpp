// The XDG autostart entry as the login item.

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/linux/desktop/xdg_login_items.h"

namespace koravel {
namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class XdgLoginItemsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/koravel-autostart-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        root_ = pattern;
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"})
            if (const char* value = getenv(name)) saved_.emplace_back(name, value);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        for (auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(XdgLoginItemsTest, RegisterWritesAnEntryThatStartsInTheBackgroundAndUnregisterRemovesIt) {
    XdgLoginItems items("/opt/My Apps/Koravel.app/Contents/bin/Koravel");
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    ASSERT_TRUE(items.registerMainApp());
    auto entry = root_ / "config/autostart/koravel.desktop";
    std::string text = readAll(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"/opt/My Apps/Koravel.app/Contents/bin/Koravel\" --background\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    // Registering again keeps one entry.
    ASSERT_TRUE(items.registerMainApp());
    EXPECT_EQ(readAll(entry), text);

    ASSERT_TRUE(items.unregisterMainApp());
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(items.unregisterMainApp());  // nothing to remove is no failure
}

TEST_F(XdgLoginItemsTest, EntryTheUserSwitchedOffIsNotRegistered) {
    std::filesystem::create_directories(root_ / "config/autostart");
    std::ofstream(root_ / "config/autostart/koravel.desktop")
        << "[Desktop Entry]\nType=Application\nExec=koravel --background\nHidden=true\n";
    EXPECT_EQ(XdgLoginItems("/usr/bin/koravel").status(), LoginItemStatus::notRegistered);
}

TEST_F(XdgLoginItemsTest, WithoutXdgConfigHomeTheEntryGoesUnderHome) {
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", (root_ / "home").c_str(), 1);
    XdgLoginItems items("/usr/bin/koravel");
    ASSERT_TRUE(items.registerMainApp());
    EXPECT_TRUE(std::filesystem::exists(root_ / "home/.config/autostart/koravel.desktop"));
}

TEST_F(XdgLoginItemsTest, UnwritableFolderIsAFailure) {
    setenv("XDG_CONFIG_HOME", "/proc/koravel-cannot-exist", 1);
    XdgLoginItems items("/usr/bin/koravel");
    EXPECT_FALSE(items.registerMainApp());
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
}

TEST(ExecQuoting, QuotesReservedCharactersAsDesktopEntriesRequire) {
    // As written in the file: the Exec rule's backslashes are doubled again by
    // the string escapes, which readers undo first.
    struct Case {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"/usr/bin/koravel", "/usr/bin/koravel"},
        {"/opt/My Apps/koravel", "\"/opt/My Apps/koravel\""},
        {"/opt/a\"b$c`d\\e", "\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e\""},
        {"/opt/100%", "\"/opt/100%%\""},
        {"/opt/tab\there", "\"/opt/tab\\there\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quoteExecArgument(c.argument), c.quoted) << c.argument;
}

// The entry read back as desktops read it (GLib: the key file's string value,
// then the shell-like split of Exec) gives the very path that was written.
TEST_F(XdgLoginItemsTest, EntryStartsTheProgramAtAnAwkwardPath) {
    for (const std::string path :
         {"/home/ann/.local/share/koravel/Koravel.app/Contents/bin/Koravel",
          "/home/Anna Petrova/data $HOME/`x`/a\"b\\c/100%/Koravel.app/Contents/bin/Koravel",
          "/home/ann/привет (копия)/Koravel.app/Contents/bin/Koravel"}) {
        SCOPED_TRACE(path);
        XdgLoginItems items(path);
        ASSERT_TRUE(items.registerMainApp());
        const std::string entry = (root_ / "config/autostart/koravel.desktop").string();

        std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(),
                                                                   g_key_file_free);
        GError* error = nullptr;
        ASSERT_TRUE(g_key_file_load_from_file(file.get(), entry.c_str(), G_KEY_FILE_NONE, &error))
            << (error ? error->message : "");
        std::unique_ptr<gchar, decltype(&g_free)> exec(
            g_key_file_get_string(file.get(), "Desktop Entry", "Exec", &error), g_free);
        ASSERT_NE(exec, nullptr) << (error ? error->message : "");
        // Field codes are expanded before the split; "%%" is a literal "%".
        std::string expanded;
        for (const char* c = exec.get(); *c; ++c) {
            expanded += *c;
            if (*c == '%' && c[1] == '%') ++c;
        }
        gint argc = 0;
        gchar** parsed = nullptr;
        ASSERT_TRUE(g_shell_parse_argv(expanded.c_str(), &argc, &parsed, &error))
            << (error ? error->message : "") << "\n"
            << exec.get();
        std::unique_ptr<gchar*, decltype(&g_strfreev)> argv(parsed, g_strfreev);
        ASSERT_EQ(argc, 2) << exec.get();
        EXPECT_EQ(argv.get()[0], path);
        EXPECT_STREQ(argv.get()[1], "--background");
    }
}

}  // namespace
}  // namespace koravel
