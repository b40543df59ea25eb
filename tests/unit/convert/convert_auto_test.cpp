// koravel-convert --auto through the built program: the replay as typed, the
// user's known and ignored words from the settings file (which stays as it
// was), and bad input.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "main/rules/correction_preferences.h"
#include "platform/linux/json_defaults_store.h"

namespace koravel {
namespace {

namespace fs = std::filesystem;

fs::path converter() {
    return KORAVEL_CONVERT_PROGRAM;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
    std::string output;
    std::string errors;
    int status = -1;
};

class ConvertAuto : public testing::Test {
  protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() /
                ("koravel-auto-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_ / "koravel");
        ASSERT_TRUE(fs::exists(converter())) << converter();
    }
    void TearDown() override { fs::remove_all(home_); }

    fs::path settingsFolder() const { return home_ / "koravel"; }

    // Runs `koravel-convert --auto` on `input` with the settings of `home_`.
    Outcome run(const std::string& input) {
        { std::ofstream(home_ / "input", std::ios::binary) << input; }
        const std::string command =
            "XDG_CONFIG_HOME='" + home_.string() + "' '" + converter().string() + "' --auto < '" +
            (home_ / "input").string() + "' > '" + (home_ / "output").string() + "' 2> '" +
            (home_ / "errors").string() + "'";
        Outcome result;
        const int status = std::system(command.c_str());
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.output = readAll(home_ / "output");
        result.errors = readAll(home_ / "errors");
        return result;
    }

    fs::path home_;
};

TEST_F(ConvertAuto, ReplaysLinesAsTyped) {
    struct Row {
        const char* input;
        const char* output;
    };
    const std::array<Row, 10> table = {{
        {"ghbdtn rfr ltkf \n", "привет как дела \n"},
        {"привет как hello \n", "привет как hello \n"},
        // The word after the last space is still being typed: left alone.
        {"ghbdtn rfr ltkf\n", "привет как ltkf\n"},
        // Each space looks back at most 12 words, so a long line is converted
        // all through, as it is typed.
        {"ghbdtn ghbdtn ghbdtn ghbdtn ghbdtn ghbdtn ghbdtn ghbdtn ghbdtn ghbdtn ghbdtn ghbdtn "
         "ghbdtn ghbdtn \n",
         "привет привет привет привет привет привет привет привет привет привет привет привет "
         "привет привет \n"},
        // Lines do not lend each other context: "b" alone stays.
        {"ghbdtn rfr \nb \n", "привет как \nb \n"},
        // Only a Space makes the planner look, as in the application: a tab
        // does not, and a CR LF line ends as a LF line does.
        {"ghbdtn\t\n", "ghbdtn\t\n"},
        {"ghbdtn rfr\r\n", "привет rfr\r\n"},
        {"ghbdtn rfr\n", "привет rfr\n"},
        {"ghbdtn\trfr \n", "привет\tкак \n"},
        {"", ""},
    }};
    for (const Row& row : table) {
        const Outcome result = run(row.input);
        EXPECT_EQ(result.output, row.output) << row.input;
        EXPECT_EQ(result.status, 0) << row.input << result.errors;
    }
}

// The punctuation rules with the real dictionaries: marks typed on the other
// layout's keys, and English words with a comma that also spell a Russian word.
TEST_F(ConvertAuto, PunctuationWithTheSystemDictionaries) {
    const Outcome result =
        run("hello цщкдвю \n"
            "ghbdtn? rfr ltkf& \n"
            "vfckjv/ \n"
            "yes, he, said so \n"
            "a cube or re, \n"
            "see usr/ and/or e.g. C++ \n");
    EXPECT_EQ(result.output,
              "hello world. \n"
              "привет, как дела? \n"
              "маслом. \n"
              "yes, he, said so \n"
              "a cube or re, \n"
              "see usr/ and/or e.g. C++ \n");
    EXPECT_EQ(result.status, 0) << result.errors;
}

TEST_F(ConvertAuto, UsesTheUsersWordsAndLeavesTheFileAlone) {
    {
        JsonDefaultsStore store(settingsFolder());
        CorrectionPreferences preferences(store);
        ASSERT_TRUE(preferences.addIgnoredWord(u"ghbdtn"));
        ASSERT_TRUE(preferences.addKnownWord(u"voron"));
    }
    const fs::path file = settingsFolder() / JsonDefaultsStore::kFileName;
    const std::string before = readAll(file);

    const Outcome result = run("ghbdtn rfr мщкщт \n");

    EXPECT_EQ(result.output, "ghbdtn как voron \n");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(readAll(file), before);
}

TEST_F(ConvertAuto, DamagedSettingsFileStaysWhereItIs) {
    const fs::path file = settingsFolder() / JsonDefaultsStore::kFileName;
    { std::ofstream(file) << "{not json"; }

    const Outcome result = run("ghbdtn \n");

    EXPECT_EQ(result.output, "привет \n");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.errors.find(file.string()), std::string::npos) << result.errors;
    EXPECT_EQ(readAll(file), "{not json");
    EXPECT_EQ(std::distance(fs::directory_iterator(settingsFolder()), fs::directory_iterator()), 1);
}

TEST_F(ConvertAuto, InvalidUtf8LineIsReportedAndLeftOut) {
    const Outcome result = run("ghbdtn \n\xFF rfr \nrfr \n");

    EXPECT_EQ(result.output, "привет \nкак \n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find("line 2"), std::string::npos) << result.errors;
}

}  // namespace
}  // namespace koravel
