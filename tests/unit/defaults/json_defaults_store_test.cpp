#include "platform/linux/json_defaults_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace koravel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using nlohmann::json;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "koravel-defaults-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// 2026-12-18 14:30:00 UTC, the time that dates a file moved aside.
system_clock::time_point fixedTime() {
    return sys_days{year{2026} / December / 18} + hours{14} + minutes{30};
}
constexpr const char* kAsideName = "defaults.json.corrupt-20261218T143000Z";

class JsonDefaultsStoreTest : public ::testing::Test {
  protected:
    fs::path folder() const { return temp_.path() / "config" / "koravel"; }
    fs::path file() const { return folder() / "defaults.json"; }
    JsonDefaultsStore open() const { return JsonDefaultsStore(folder(), fixedTime); }
    void storeFile(const std::string& text) const {
        fs::create_directories(folder());
        writeAll(file(), text);
    }

    TempDir temp_;
};

// Runs `body` in a forked child whose files may not grow beyond `limit`
// bytes, and returns the child's wait status. With `ignoreSignal` a write
// past the limit fails with EFBIG; without it the child is killed mid-write.
int inChildWithFileSizeLimit(rlim_t limit, bool ignoreSignal, const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child == 0) {
        if (ignoreSignal) ::signal(SIGXFSZ, SIG_IGN);
        rlimit bounds{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &bounds) != 0) ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST_F(JsonDefaultsStoreTest, ValuesOfEveryTypeSurviveARestart) {
    const std::pair<const char*, DefaultsValue> values[] = {
        {"on", DefaultsValue(true)},
        {"off", DefaultsValue(false)},
        {"text", DefaultsValue(std::string("⌃⌥Пробел \"quoted\"\n"))},
        {"empty text", DefaultsValue(std::string())},
        {"bytes", DefaultsValue(DefaultsBytes{0x00, 0xff, 0xfb, '{', 0x80})},
        {"empty bytes", DefaultsValue(DefaultsBytes{})},
        {"ключ", DefaultsValue(DefaultsBytes(1000, 0xaa))},
    };
    {
        JsonDefaultsStore store = open();
        for (const auto& [key, value] : values)
            ASSERT_TRUE(store.set(key, value)) << key;
    }
    JsonDefaultsStore reopened = open();
    for (const auto& [key, value] : values)
        EXPECT_EQ(reopened.value(key), value) << key;
    EXPECT_FALSE(reopened.value("missing").has_value());
    EXPECT_FALSE(reopened.stringValue("on").has_value());
    EXPECT_FALSE(reopened.bytesValue("text").has_value());
    EXPECT_FALSE(reopened.movedAside().has_value());

    // Private to the user: the file and the folder created for it.
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(JsonDefaultsStoreTest, FileTagsEachValueWithItsTypeAndUsesStandardBase64) {
    JsonDefaultsStore store = open();
    ASSERT_TRUE(store.setBool("autoEnabled", true));
    ASSERT_TRUE(store.setString("correctionShortcut.v1", "doubleShift"));
    // 0xfb 0xff encodes with both characters that differ between variants.
    ASSERT_TRUE(store.setBytes("correctionPreferences.v1", {0xfb, 0xff}));

    const json expected = {
        {"autoEnabled", {{"type", "bool"}, {"value", true}}},
        {"correctionShortcut.v1", {{"type", "string"}, {"value", "doubleShift"}}},
        {"correctionPreferences.v1", {{"type", "bytes"}, {"value", "+/8="}}},
    };
    EXPECT_EQ(json::parse(readAll(file())), expected);
}

TEST_F(JsonDefaultsStoreTest, EveryWriteReplacesTheFileAndLeavesNoTemporaryFile) {
    JsonDefaultsStore store = open();
    ASSERT_TRUE(store.setString("a", "1"));
    struct stat first {};
    ASSERT_EQ(::stat(file().c_str(), &first), 0);
    ASSERT_TRUE(store.setString("a", "2"));
    struct stat second {};
    ASSERT_EQ(::stat(file().c_str(), &second), 0);

    // A new inode: the old file was never rewritten in place.
    EXPECT_NE(first.st_ino, second.st_ino);
    EXPECT_EQ(entries(folder()), (std::set<std::string>{"defaults.json", "defaults.json.lock"}));
    EXPECT_EQ(open().stringValue("a"), "2");
}

TEST_F(JsonDefaultsStoreTest, RemoveDropsTheValueAndAMissingKeyNeedsNoWrite) {
    JsonDefaultsStore store = open();
    EXPECT_TRUE(store.remove("never stored"));
    EXPECT_FALSE(fs::exists(folder()));

    ASSERT_TRUE(store.setBool("a", true));
    ASSERT_TRUE(store.setBool("b", false));
    EXPECT_TRUE(store.remove("a"));
    EXPECT_FALSE(store.value("a").has_value());
    JsonDefaultsStore reopened = open();
    EXPECT_FALSE(reopened.value("a").has_value());
    EXPECT_EQ(reopened.boolValue("b"), false);
}

TEST(JsonDefaultsStoreFolder, FollowsXdgConfigHomeThenHome) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* expected;
    };
    const Case cases[] = {
        {"/srv/config", "/srv/config/koravel"},
        {nullptr, "/home/ann/.config/koravel"},
        {"", "/home/ann/.config/koravel"},
        // A relative value is not a valid base folder and is ignored.
        {"relative/config", "/home/ann/.config/koravel"},
    };
    ScopedEnv home("HOME", "/home/ann");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg != nullptr ? c.xdg : "(unset)");
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(JsonDefaultsStore::userFolder(), fs::path(c.expected));
    }
}

TEST(JsonDefaultsStoreFolder, DefaultConstructorUsesTheUserFolder) {
    TempDir temp;
    ScopedEnv xdg("XDG_CONFIG_HOME", temp.path().c_str());
    {
        JsonDefaultsStore store;
        EXPECT_EQ(store.file(), temp.path() / "koravel" / "defaults.json");
        ASSERT_TRUE(store.setBool("autoEnabled", true));
    }
    EXPECT_TRUE(fs::exists(temp.path() / "koravel" / "defaults.json"));
}

// A file that is not a JSON object is moved aside untouched, reported once,
// and the store starts empty.
TEST_F(JsonDefaultsStoreTest, UndecodableFileIsMovedAsideAndStoreStartsEmpty) {
    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"truncated", R"({"a":{"type":"bool","value":tr)"},
        {"not an object", R"([{"type":"bool","value":true}])"},
        {"invalid UTF-8", "{\"a\":{\"type\":\"string\",\"value\":\"\xff\"}}"},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(folder());
        storeFile(content);

        ::testing::internal::CaptureStderr();
        JsonDefaultsStore store = open();
        const std::string report = ::testing::internal::GetCapturedStderr();

        const fs::path aside = folder() / kAsideName;
        EXPECT_EQ(store.movedAside(), aside);
        EXPECT_FALSE(store.value("a").has_value());
        EXPECT_EQ(readAll(aside), content);
        EXPECT_FALSE(fs::exists(file()));
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
        EXPECT_NE(report.find(aside.string()), std::string::npos) << report;

        // The store works on; the aside copy stays as it was.
        ASSERT_TRUE(store.setBool("a", false));
        EXPECT_EQ(open().boolValue("a"), false);
        EXPECT_EQ(readAll(aside), content);
    }
}

// An entry this version cannot read costs only itself: the others are read,
// and it stays in the file, untouched, through later writes.
TEST_F(JsonDefaultsStoreTest, EntryThatDoesNotDecodeLosesOnlyItselfAndIsKept) {
    const std::pair<const char*, const char*> cases[] = {
        {"untagged value", R"(true)"},
        {"unknown type", R"({"type":"date","value":"2026-12-18"})"},
        {"value of the wrong type", R"({"type":"bool","value":1})"},
        {"missing value", R"({"type":"string"})"},
        {"untyped", R"({"value":"x"})"},
        {"bad base64", R"({"type":"bytes","value":"*not base64*"})"},
        {"url-safe base64", R"({"type":"bytes","value":"-_8="})"},
    };
    for (const auto& [name, entry] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(folder());
        storeFile(std::string(R"({"autoEnabled":)") + entry +
                  R"(,"correctionShortcut.v1":{"type":"string","value":"doubleShift"}})");

        ::testing::internal::CaptureStderr();
        JsonDefaultsStore store = open();
        const std::string report = ::testing::internal::GetCapturedStderr();

        EXPECT_FALSE(store.unusable());
        EXPECT_FALSE(store.movedAside().has_value());
        EXPECT_FALSE(store.value("autoEnabled").has_value());
        EXPECT_EQ(store.stringValue("correctionShortcut.v1"), "doubleShift");
        EXPECT_NE(report.find("\"autoEnabled\""), std::string::npos) << report;

        ASSERT_TRUE(store.setBool("checkForUpdatesAutomatically", false));
        ASSERT_TRUE(store.remove("correctionShortcut.v1"));
        const json written = json::parse(readAll(file()));
        EXPECT_EQ(written.at("autoEnabled"), json::parse(entry));
        EXPECT_EQ(written.size(), 2u) << written.dump();
        EXPECT_EQ(open().boolValue("checkForUpdatesAutomatically"), false);
    }
}

// Each write re-reads the file and changes only its own key, so two stores
// over one file (two running copies, or the settings and a tool) keep each
// other's changes.
TEST_F(JsonDefaultsStoreTest, StoresOverOneFileKeepEachOthersKeys) {
    JsonDefaultsStore first = open();
    JsonDefaultsStore second = open();
    ASSERT_TRUE(first.setString("a", "1"));
    ASSERT_TRUE(second.setString("b", "2"));
    ASSERT_TRUE(first.setString("c", "3"));
    ASSERT_TRUE(second.remove("b"));
    ASSERT_TRUE(second.setString("a", "from second"));

    JsonDefaultsStore reopened = open();
    EXPECT_EQ(reopened.stringValue("a"), "from second");
    EXPECT_FALSE(reopened.value("b").has_value());
    EXPECT_EQ(reopened.stringValue("c"), "3");
}

// Processes writing at the same time: the lock keeps one write's re-read,
// change and rename from interleaving with another's.
TEST_F(JsonDefaultsStoreTest, ConcurrentProcessesLoseNoKeys) {
    constexpr int kProcesses = 4;
    constexpr int kKeysEach = 30;
    ASSERT_TRUE(open().setBool("start", true));
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            JsonDefaultsStore store = open();
            for (int k = 0; k < kKeysEach; ++k) {
                if (!store.setBool("p" + std::to_string(p) + "k" + std::to_string(k), true)) {
                    ::_exit(1);
                }
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const json written = json::parse(readAll(file()));
    EXPECT_EQ(written.size(), 1u + kProcesses * kKeysEach);
    EXPECT_EQ(entries(folder()), (std::set<std::string>{"defaults.json", "defaults.json.lock"}));
}

// A settings file kept elsewhere (a dotfiles folder) and linked into place:
// writes replace the file the link leads to, and the link stays.
TEST_F(JsonDefaultsStoreTest, SymbolicLinkIsWrittenThrough) {
    const fs::path dotfiles = temp_.path() / "dotfiles";
    fs::create_directories(dotfiles);
    fs::create_directories(folder());
    writeAll(dotfiles / "koravel.json", R"({"a":{"type":"string","value":"old"}})");
    fs::create_symlink("../../dotfiles/koravel.json", file());

    JsonDefaultsStore store = open();
    EXPECT_EQ(store.stringValue("a"), "old");
    ASSERT_TRUE(store.setString("b", "new"));

    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file())));
    EXPECT_EQ(fs::read_symlink(file()), "../../dotfiles/koravel.json");
    const json written = json::parse(readAll(dotfiles / "koravel.json"));
    EXPECT_EQ(written.at("b").at("value"), "new");
    EXPECT_EQ(written.at("a").at("value"), "old");
    EXPECT_EQ(entries(dotfiles), std::set<std::string>{"koravel.json"});
}

TEST_F(JsonDefaultsStoreTest, UnreadableFileIsMovedAsideWithItsContent) {
    // A folder in the file's place cannot be read as a file (unlike a mode
    // change, this holds for root as well).
    fs::create_directories(file());
    writeAll(file() / "inside", "kept");

    ::testing::internal::CaptureStderr();
    JsonDefaultsStore store = open();
    const std::string report = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(store.movedAside(), folder() / kAsideName);
    EXPECT_EQ(readAll(folder() / kAsideName / "inside"), "kept");
    EXPECT_NE(report.find("cannot be read"), std::string::npos) << report;
    EXPECT_TRUE(store.setBool("a", true));
    EXPECT_EQ(open().boolValue("a"), true);
}

TEST_F(JsonDefaultsStoreTest, AsideNameThatIsTakenGetsASuffix) {
    storeFile("older damage");
    fs::rename(file(), folder() / kAsideName);
    storeFile("new damage");

    ::testing::internal::CaptureStderr();
    JsonDefaultsStore store = open();
    ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(store.movedAside(), folder() / (std::string(kAsideName) + "-2"));
    EXPECT_EQ(readAll(folder() / kAsideName), "older damage");
    EXPECT_EQ(readAll(*store.movedAside()), "new damage");
}

TEST_F(JsonDefaultsStoreTest, FileThatCannotBeMovedAsideIsNeverOverwritten) {
    storeFile("");
    writeAll(folder() / kAsideName, "");
    for (int n = 2; n <= 10; ++n)
        writeAll(folder() / (kAsideName + ("-" + std::to_string(n))), "");
    storeFile("damaged but precious");

    ::testing::internal::CaptureStderr();
    JsonDefaultsStore store = open();
    EXPECT_FALSE(store.writable());
    EXPECT_FALSE(store.setBool("a", true));
    const std::string report = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(store.movedAside().has_value());
    EXPECT_FALSE(store.value("a").has_value());
    EXPECT_EQ(readAll(file()), "damaged but precious");
    EXPECT_NE(report.find("cannot be moved aside"), std::string::npos) << report;
}

TEST_F(JsonDefaultsStoreTest, WriteFailsWhenTheFolderIsTakenByAFile) {
    fs::create_directories(folder().parent_path());
    writeAll(folder(), "someone else's file");

    ::testing::internal::CaptureStderr();
    JsonDefaultsStore store = open();
    const bool stored = store.setString("a", "1");
    const std::string report = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(stored);
    EXPECT_FALSE(store.value("a").has_value());
    EXPECT_FALSE(store.movedAside().has_value());
    EXPECT_EQ(readAll(folder()), "someone else's file");
    EXPECT_NE(report.find("could not save"), std::string::npos) << report;
}

TEST_F(JsonDefaultsStoreTest, TextThatIsNotUtf8IsRefusedAndNothingChanges) {
    JsonDefaultsStore store = open();
    ASSERT_TRUE(store.setString("a", "old"));
    const std::string before = readAll(file());

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(store.setString("a", "\xff"));
    EXPECT_FALSE(store.setBool("\xc3", true));
    ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(store.stringValue("a"), "old");
    EXPECT_EQ(readAll(file()), before);
}

// A full disk: the write of the new content fails part way.
TEST_F(JsonDefaultsStoreTest, FailedWriteKeepsTheOldFileAndTheOldValues) {
    ASSERT_TRUE(open().setString("a", "old"));
    const std::string before = readAll(file());

    // Room for the captured report, not for the new content.
    const int status = inChildWithFileSizeLimit(1024, /*ignoreSignal=*/true, [&] {
        ::testing::internal::CaptureStderr();
        JsonDefaultsStore store = open();
        const bool stored = store.setString("a", std::string(4096, 'n'));
        const std::string report = ::testing::internal::GetCapturedStderr();
        if (stored) return 1;
        if (store.stringValue("a") != "old") return 2;
        if (report.find("File too large") == std::string::npos) return 3;
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(readAll(file()), before);
    EXPECT_EQ(entries(folder()), (std::set<std::string>{"defaults.json", "defaults.json.lock"}));
    EXPECT_EQ(open().stringValue("a"), "old");
}

// A crash in the middle of writing the new content.
TEST_F(JsonDefaultsStoreTest, CrashDuringAWriteLeavesTheOldContent) {
    ASSERT_TRUE(open().setString("a", "old"));
    const std::string before = readAll(file());

    const int status = inChildWithFileSizeLimit(16, /*ignoreSignal=*/false, [&] {
        JsonDefaultsStore store = open();
        store.setString("a", std::string(4096, 'n'));
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    const auto stale = entries(folder());
    EXPECT_EQ(std::count_if(
                  stale.begin(), stale.end(),
                  [](const std::string& name) { return name.starts_with(".defaults.json.tmp-"); }),
              1);

    EXPECT_EQ(readAll(file()), before);
    // The crashed write's temporary file goes when the settings are next opened.
    JsonDefaultsStore reopened = open();
    EXPECT_EQ(entries(folder()), (std::set<std::string>{"defaults.json", "defaults.json.lock"}));
    EXPECT_FALSE(reopened.movedAside().has_value());
    EXPECT_EQ(reopened.stringValue("a"), "old");
    EXPECT_TRUE(reopened.setString("a", "new"));
    EXPECT_EQ(open().stringValue("a"), "new");
}

class JsonDefaultsStoreReadOnly : public JsonDefaultsStoreTest {};

TEST_F(JsonDefaultsStoreReadOnly, ReadsValuesAndRefusesEveryWrite) {
    { ASSERT_TRUE(open().setString("word", "voron")); }
    const std::string before = readAll(file());

    ::testing::internal::CaptureStderr();
    auto store = JsonDefaultsStore::openReadOnly(folder());
    EXPECT_EQ(store->stringValue("word"), "voron");
    EXPECT_FALSE(store->writable());
    EXPECT_FALSE(store->unusable());
    EXPECT_FALSE(store->setBool("a", true));
    EXPECT_FALSE(store->remove("word"));
    ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(readAll(file()), before);
}

TEST_F(JsonDefaultsStoreReadOnly, DamagedFileIsReportedAndLeftInPlace) {
    storeFile("{damaged");

    ::testing::internal::CaptureStderr();
    auto store = JsonDefaultsStore::openReadOnly(folder());
    const std::string report = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(store->unusable());
    EXPECT_FALSE(store->value("word").has_value());
    EXPECT_FALSE(store->movedAside().has_value());
    EXPECT_EQ(readAll(file()), "{damaged");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
    EXPECT_NE(report.find(file().string()), std::string::npos) << report;
}

}  // namespace
}  // namespace koravel
