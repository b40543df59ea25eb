// The acceptance run's Linux environment: where the fixture and the report
// go, and how they are written.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/linux_acceptance_environment.h"

namespace koravel {
namespace {

TEST(LinuxAcceptanceEnvironment, ReportFolderIsNextToTheBundleOrTheExecutable) {
    struct Case {
        const char* executable;
        const char* folder;
    };
    const Case cases[] = {
        {"/opt/apps/Koravel.app/Contents/bin/Koravel", "/opt/apps"},
        {"/home/me/build/app/koravel", "/home/me/build/app"},
        // Only the whole bundle shape counts.
        {"/opt/Koravel/Contents/bin/Koravel", "/opt/Koravel/Contents/bin"},
        {"/opt/Koravel.app/bin/Koravel", "/opt/Koravel.app/bin"},
        {"/Koravel.app/Contents/bin/Koravel", "/"},
        {"koravel", "."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinuxAcceptanceEnvironment::folderNextTo(c.executable), c.folder) << c.executable;
    }
    EXPECT_EQ(
        LinuxAcceptanceEnvironment("/opt/apps/Koravel.app/Contents/bin/Koravel").reportFolder(),
        "/opt/apps");
}

class AtomicWrite : public ::testing::Test {
  protected:
    // A folder of this test's own: several runs of the suite may share /tmp.
    std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "koravel-acceptance-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(pattern.data()) ? pattern : std::string());
    }();
    LinuxAcceptanceEnvironment environment{(folder / "koravel").string()};

    void SetUp() override { ASSERT_FALSE(folder.empty()) << "no temporary folder"; }
    void TearDown() override {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(AtomicWrite, ReplacesTheFileAndLeavesNothingElse) {
    const std::string path = (folder / "native-acceptance.json").string();
    ASSERT_EQ(environment.writeFileAtomically(path, "old report, longer than the new"),
              std::nullopt);
    ASSERT_EQ(environment.writeFileAtomically(path, "{}\n"), std::nullopt);
    EXPECT_EQ(read(path), "{}\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(AtomicWrite, FailureNamesThePathAndTheReason) {
    const std::string path = (folder / "missing" / "report.json").string();
    std::optional<std::string> error = environment.writeFileAtomically(path, "{}");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(path), std::string::npos) << *error;
    EXPECT_NE(error->find("No such file or directory"), std::string::npos) << *error;
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

}  // namespace
}  // namespace koravel
