// Runs the built koravel-convert as a user would, through a shell.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace koravel {
namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class KoravelConvert : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("koravel-convert-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    Outcome run(const std::vector<std::string>& arguments, const std::string& input = "") {
        std::ofstream(dir_ / "in", std::ios::binary) << input;
        std::string command = quote(KORAVEL_CONVERT_PROGRAM);
        for (const std::string& argument : arguments)
            command += " " + quote(argument);
        command +=
            " < " + quote(dir_ / "in") + " > " + quote(dir_ / "out") + " 2> " + quote(dir_ / "err");
        const int raw = std::system(command.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = readFile(dir_ / "out");
        outcome.err = readFile(dir_ / "err");
        return outcome;
    }

    std::filesystem::path dir_;
};

TEST_F(KoravelConvert, ConvertsEachArgumentOnItsOwnLine) {
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"ghbdtn"}, "привет\n"},
        {{"ghbdtn", "руддщ цщкдв"}, "привет\nhello world\n"},
        {{"--source", "ru", "."}, "/\n"},
        {{"--source=en", "."}, "ю\n"},
        {{"."}, "ю\n"},
        {{"--", "--source"}, "--ыщгксу\n"},
        {{""}, "\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 0) << c.arguments[0];
        EXPECT_EQ(outcome.out, c.out) << c.arguments[0];
        EXPECT_EQ(outcome.err, "");
    }
}

TEST_F(KoravelConvert, ConvertsStandardInputLineByLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"руддщ цщкдв\n", "hello world\n"},
        {"ghbdtn\n\nvbh", "привет\n\nмир"},  // empty lines and a last line without feed
        {"ghbdtn\r\n \t.\n", "привет\r\n \tю\n"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        const Outcome outcome = run({}, input);
        EXPECT_EQ(outcome.status, 0) << input;
        EXPECT_EQ(outcome.out, expected) << input;
    }
}

TEST_F(KoravelConvert, ReportsInvalidUtf8AndLeavesThatLineOut) {
    const Outcome outcome = run({}, "ok ghbdtn\nbad \xFF here\nlast");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "щл привет\nдфые");
    EXPECT_NE(outcome.err.find("line 2, byte offset 4: invalid UTF-8"), std::string::npos)
        << outcome.err;

    const Outcome argument = run({"ok", "\xC3("});
    EXPECT_EQ(argument.status, 1);
    EXPECT_EQ(argument.out, "щл\n");
    EXPECT_NE(argument.err.find("argument 2, byte offset 0"), std::string::npos) << argument.err;
}

TEST_F(KoravelConvert, CountsLinesAcrossLargeInputs) {
    // Several read blocks of input; the bad lines lie in later blocks.
    std::string input;
    for (int i = 1; i <= 300000; ++i) {
        input += i == 150001 || i == 299999 ? "ab\xED\xA0\x80z\n" : "ghbdtn vbh\n";
    }
    const Outcome outcome = run({}, input);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "koravel-convert: line 150001, byte offset 2: invalid UTF-8; the line is not "
              "written\n"
              "koravel-convert: line 299999, byte offset 2: invalid UTF-8; the line is not "
              "written\n");
    std::string expected;
    for (int i = 0; i < 299998; ++i)
        expected += "привет мир\n";
    EXPECT_EQ(outcome.out.size(), expected.size());
    EXPECT_TRUE(outcome.out == expected);
}

TEST_F(KoravelConvert, ConvertsALineLongerThanTheReadBuffer) {
    std::string input;
    for (int i = 0; i < 300000; ++i)
        input += "ghbdtn ";
    std::string expected;
    for (int i = 0; i < 300000; ++i)
        expected += "привет ";
    const Outcome outcome = run({}, input);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.out == expected);
}

TEST_F(KoravelConvert, RejectsAWrongCommandLine) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--source", "de", "x"}, {"--source"}, {"--bogus"}}) {
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments[0];
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err, "");
    }
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--source en|ru"), std::string::npos);
}

}  // namespace
}  // namespace koravel
