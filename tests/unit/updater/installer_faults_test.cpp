// The installer when the machine fails it: killed inside a step, a disk that
// fills while unpacking, swaps that fail, and an installer that hangs before
// it takes over.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

#include "main/updater/update_error.h"
#include "tests/unit/updater/installer_fixture.h"

namespace koravel::testing {
namespace {

constexpr const char* kStrace = "/usr/bin/strace";

// Whether strace can run a program here (it needs ptrace, which a container
// may refuse).
bool straceWorks() {
    return ::access(kStrace, X_OK) == 0 &&
           std::system("/usr/bin/strace -qq -o /dev/null /bin/true >/dev/null 2>&1") == 0;
}

class InstallerFaultTest : public InstallerFixture {
  protected:
    // Runs the installer for `release` under strace with `options` (in which
    // "WORK" stands for the work directory), and quits the old application
    // once the installer has written "started", as the application does.
    Run runInjected(const Release& release, pid_t old, std::vector<std::string> options) {
        fs::path work = prepareWork(release);
        // LeakSanitizer cannot work under ptrace: a sanitizer build of the
        // installer runs here without it.
        std::vector<std::string> command{kStrace,     "-qq", "-o",
                                         "/dev/null", "-E",  "ASAN_OPTIONS=detect_leaks=0"};
        for (std::string& option : options) {
            if (auto at = option.find("WORK"); at != std::string::npos) {
                option.replace(at, 4, work.string());
            }
            command.push_back(option);
        }
        command.push_back("--");
        for (const std::string& argument : installerArguments(work, old, release.version))
            command.push_back(argument);
        fs::path errors = temp_.path() / "injected.err";
        pid_t pid = spawn(kStrace, command, work, errors);
        int status = 0;
        bool quit = false;
        for (int i = 0; i < 6000; ++i) {  // a minute at most
            if (!quit && fs::exists(work / "started")) {
                stopOldApplication(old);
                quit = true;
            }
            if (::waitpid(pid, &status, WNOHANG) == pid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::erase(children_, pid);
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text.str()};
    }
};

// Killed in the middle of a step, before or after the swap: the bundle at
// the target is always one whole version that runs.
TEST_F(InstallerFaultTest, KilledInsideAStepLeavesAWholeRunnableBundle) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace programs here";
    const std::string newProgram = "WORK/Koravel.app/Contents/bin/Koravel";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* behaviour;  // of the new version
        const char* installed;
        int status = 128 + SIGKILL;  // of the installer
    };
    const Case cases[] = {
        {"reading the archive",
         {"-P", "WORK/update.zip", "-e", "inject=read:signal=SIGKILL:when=1"},
         "normal",
         "1.2.3"},
        // koravel-unpack writes the new bundle (strace follows it with -f);
        // its death fails the installation.
        {"writing the new program",
         {"-f", "-P", newProgram, "-e", "inject=write:signal=SIGKILL:when=2"},
         "normal",
         "1.2.3",
         1},
        {"checking the new program",
         {"-P", newProgram, "-e", "inject=read:signal=SIGKILL:when=1"},
         "normal",
         "1.2.3"},
        {"swapping", {"-e", "inject=renameat2:signal=SIGKILL:when=1"}, "normal", "1.2.3"},
        // The installer starts the applications with fork (clone); it spawns
        // koravel-unpack with posix_spawn (clone3), which is not counted here.
        {"starting the new version",
         {"-e", "inject=clone:signal=SIGKILL:when=1"},
         "normal",
         "1.3.0"},
        {"swapping back", {"-e", "inject=renameat2:signal=SIGKILL:when=2"}, "crash", "1.3.0"},
        {"starting the old version again",
         {"-e", "inject=clone:signal=SIGKILL:when=2"},
         "crash",
         "1.2.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BundleOptions options;
        options.behaviour = c.behaviour;
        Release release = makeRelease(options);
        pid_t old = startOldApplication();
        Run run = runInjected(release, old, c.options);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_EQ(wholeAndRunnable(), c.installed);
        resetToInstalled();
    }
}

// A swap that the file system refuses: before the new version ran, the old
// one is started again; when swapping back fails, both bundles stay whole,
// the new one at the target and the old one in the work directory.
TEST_F(InstallerFaultTest, FailedSwapsLoseNeitherBundle) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace programs here";
    {
        SCOPED_TRACE("swap");
        pid_t old = startOldApplication();
        Run run = runInjected(makeRelease(), old, {"-e", "inject=renameat2:error=EXDEV:when=1"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, "[Koravel] Update install failed: commandFailed\n");
        EXPECT_EQ(wholeAndRunnable(), "1.2.3");
        EXPECT_TRUE(loggedSoon(" 1.2.3 --background")) << "the old version is started again";
        resetToInstalled();
    }
    {
        SCOPED_TRACE("swap back");
        BundleOptions crashing;
        crashing.behaviour = "crash";
        pid_t old = startOldApplication();
        Run run =
            runInjected(makeRelease(crashing), old, {"-e", "inject=renameat2:error=EIO:when=2"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, "[Koravel] Update install failed: commandFailed\n");
        EXPECT_EQ(wholeAndRunnable(), "1.3.0");
        ASSERT_EQ(workDirectories(apps_).size(), 1u);
        EXPECT_EQ(wholeAndRunnable(workDirectories(apps_)[0] / "Koravel.app"), "1.2.3");
    }
}

// A tmpfs of its own over a folder, unmounted (lazily, in case a process
// still runs from it) at the end.
class SmallDisk {
  public:
    explicit SmallDisk(fs::path at) : at_(std::move(at)) {
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64m,mode=0755") == 0;
        error_ = mounted_ ? 0 : errno;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    int error() const { return error_; }
    // Room for what it holds now and `more` bytes.
    bool leaveRoomFor(std::uint64_t more) {
        struct statvfs info {};
        if (::statvfs(at_.c_str(), &info) != 0) return false;
        const std::uint64_t used =
            static_cast<std::uint64_t>(info.f_blocks - info.f_bfree) * info.f_frsize;
        const std::string size = "size=" + std::to_string(used + more);
        return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT, size.c_str()) == 0;
    }

  private:
    fs::path at_;
    bool mounted_ = false;
    int error_ = 0;
};

TEST_F(InstallerFaultTest, DiskFullWhileUnpackingLeavesTheInstalledBundleAsItWas) {
    SmallDisk disk(apps_);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(disk.error());
    BundleOptions installed;
    installed.version = "1.2.3";
    makeBundle(target_, installed);  // on the small disk
    pid_t old = startOldApplication();
    const Release release = makeRelease();
    const fs::path work = prepareWork(release);
    // Room for half of the new program: the disk fills while it is written.
    ASSERT_TRUE(disk.leaveRoomFor(fs::file_size(KORAVEL_TEST_APP) / 2));
    const auto before = snapshot();

    Run run = runInstaller(work, installerArguments(work, old, "1.3.0"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "[Koravel] Update install failed: commandFailed\n");
    EXPECT_FALSE(fs::exists(work / "started"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(processes_.runningApplication(old).has_value());
    EXPECT_EQ(wholeAndRunnable(), "1.2.3");
    stopOldApplication(old);
}

// An installer that neither takes over nor exits is stopped once the
// hand-over wait runs out, and the work directory goes with it.
TEST_F(InstallerFaultTest, InstallerThatHangsBeforeTakingOverIsStopped) {
    const fs::path pidFile = temp_.path() / "hanging.pid";
    const fs::path script = temp_.path() / "hanging-installer";
    std::ofstream(script) << "#!/bin/sh\necho $$ > '" << pidFile.string() << "'\nexec sleep 60\n";
    fs::permissions(script, fs::perms::owner_all);
    const Release release = makeRelease();
    UpdaterSystem system = realSystem(files_, processes_);
    system.sleep = [](double) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    StagingRequest request = stagingRequest(release, script.string(), ::getpid());
    try {
        stageInstallation(request, system);
        ADD_FAILURE() << "the hand-over succeeded";
    } catch (const UpdateError& error) {
        EXPECT_EQ(error.code(), UpdateError::Code::commandFailed);
    }
    EXPECT_TRUE(workDirectories(apps_).empty());
    pid_t hanging = 0;
    std::ifstream(pidFile) >> hanging;
    ASSERT_GT(hanging, 0) << "the installer never ran";
    const bool stillThere = ::kill(hanging, 0) == 0;
    EXPECT_FALSE(stillThere) << "the hanging installer was left running";
    if (stillThere) {
        ::kill(hanging, SIGKILL);
        ::waitpid(hanging, nullptr, 0);
    }
}

}  // namespace
}  // namespace koravel::testing
