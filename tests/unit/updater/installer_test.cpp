#include <gtest/gtest.h>

#include <set>

#include "main/updater/staging.h"
#include "main/updater/update_error.h"
#include "platform/sim/sim_services.h"
#include "tests/unit/updater/installer_fixture.h"

namespace koravel::testing {
namespace {

class InstallerTest : public InstallerFixture {
  protected:
    // Hands over as the running application does: stages, waits for
    // "started", quits; then waits for the installer to finish.
    int installThroughStaging(const Release& release, bool login = false) {
        pid_t old = startOldApplication();
        auto system = realSystem(files_, processes_);
        StagingRequest request = stagingRequest(release, KORAVEL_TEST_APP, old, login);
        auto installer = stageInstallation(request, system);
        stopOldApplication(old);
        return installer->wait();
    }
};

TEST_F(InstallerTest, InstallsAndRemovesTheWorkDirectoryOnceTheNewVersionIsReady) {
    fs::path loginFile = temp_.path() / "login-item";
    ::setenv("KORAVEL_TEST_LOGIN_FILE", loginFile.c_str(), 1);
    EXPECT_EQ(installThroughStaging(makeRelease(), /*login=*/true), 0);
    EXPECT_EQ(wholeAndRunnable(), "1.3.0");
    EXPECT_TRUE(workDirectories(apps_).empty());
    EXPECT_TRUE(logged(" 1.3.0 --background --updated-from "));
    EXPECT_TRUE(logged(" login"));
    EXPECT_TRUE(fs::exists(loginFile)) << "the new version registers the login item";
}

TEST_F(InstallerTest, ArchiveReplacedAfterVerificationIsNotWhatGetsInstalled) {
    BundleOptions other;
    other.behaviour = "silent";  // a different, equally well-formed bundle
    Release swapped = makeRelease(other);
    release::writeFile(temp_.path() / "swapped.zip", swapped.archive, 0600);
    ::setenv("KORAVEL_TEST_REPLACE_ARCHIVE", (temp_.path() / "swapped.zip").c_str(), 1);
    EXPECT_EQ(installThroughStaging(makeRelease()), 0);
    ::unsetenv("KORAVEL_TEST_REPLACE_ARCHIVE");
    EXPECT_FALSE(fs::exists(temp_.path() / "swapped.zip")) << "the replacement happened";
    std::ifstream behaviour(target_ / "Contents/Resources/behaviour");
    std::string text;
    behaviour >> text;
    EXPECT_EQ(text, "normal");
    EXPECT_EQ(wholeAndRunnable(), "1.3.0");
}

TEST_F(InstallerTest, NewVersionThatDoesNotAnswer) {
    struct Case {
        const char* behaviour;
        const char* installed;  // at the target afterwards
        bool oldRelaunched;
    };
    const Case cases[] = {
        {"crash", "1.2.3", true},    // no "ready", not running: rolled back
        {"silent", "1.3.0", false},  // running from the target: kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        resetToInstalled();
        BundleOptions options;
        options.behaviour = c.behaviour;
        EXPECT_EQ(installThroughStaging(makeRelease(options)), 0);
        EXPECT_EQ(wholeAndRunnable(), c.installed);
        EXPECT_EQ(
            c.oldRelaunched ? loggedSoon(" 1.2.3 --background") : logged(" 1.2.3 --background"),
            c.oldRelaunched);
        EXPECT_EQ(workDirectories(apps_).size(), 1u) << "left in place for examination";
    }
}

TEST_F(InstallerTest, EveryRejectionLeavesTheInstalledBundleUnchanged) {
    struct Setup {
        Release release;
        fs::path work;
        std::vector<std::string> arguments;
    };
    struct Case {
        const char* name;
        std::function<void(Setup&)> adjust;
        const char* error;
        std::function<Release()> release = nullptr;
    };
    auto moveWork = [this](Setup& s, const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::rename(s.work, to);
        s.work = to;
        s.arguments[0] = (to / "installer").string();
    };
    auto withOptions = [this](std::function<void(BundleOptions&)> change) {
        return [this, change] {
            BundleOptions options;
            change(options);
            return makeRelease(options);
        };
    };
    // A good signed bundle plus one entry that must never be unpacked: if
    // unpacking let it through, the manifest check would answer commandFailed.
    auto hostile = [this](release::ZipEntry evil) {
        return [this, evil] {
            fs::path build = temp_.path() / ("hostile-" + std::to_string(++builds_));
            makeBundle(build / "Koravel.app", BundleOptions{});
            auto entries = release::bundleEntries(build / "Koravel.app");
            entries.push_back(evil);
            Release r;
            r.archive = release::writeZip(entries);
            r.version = "1.3.0";
            r.feed = feedFor(r.archive, r.version);
            return r;
        };
    };
    using Kind = release::ZipEntry::Kind;
    const std::vector<Case> cases = {
        {"five arguments", [](Setup& s) { s.arguments.pop_back(); }, "invalid"},
        {"seven arguments", [](Setup& s) { s.arguments.push_back("x"); }, "invalid"},
        {"process id 0", [](Setup& s) { s.arguments[2] = "0"; }, "invalid"},
        {"process id 1", [](Setup& s) { s.arguments[2] = "1"; }, "invalid"},
        {"process id abc", [](Setup& s) { s.arguments[2] = "abc"; }, "invalid"},
        {"process id over 32 bits", [](Setup& s) { s.arguments[2] = "4294967298"; }, "invalid"},
        {"process id of another program",
         [](Setup& s) { s.arguments[2] = std::to_string(::getpid()); }, "invalid"},
        {"process id of the application running from another bundle",
         [&](Setup& s) {
             BundleOptions copy;
             copy.version = "1.2.3";
             makeBundle(temp_.path() / "Copy.app", copy);
             s.arguments[2] = std::to_string(startApplication(temp_.path() / "Copy.app"));
         },
         "invalid"},
        {"work directory without the prefix",
         [&](Setup& s) { moveWork(s, apps_ / "koravel-update-X"); }, "invalid"},
        {"work directory in another folder",
         [&](Setup& s) { moveWork(s, temp_.path() / "elsewhere" / ".koravel-update-X"); },
         "invalid"},
        {"target that is not an .app",
         [&](Setup& s) {
             fs::copy(target_, apps_ / "Koravel", fs::copy_options::recursive);
             s.arguments[3] = (apps_ / "Koravel").string();
         },
         "invalid"},
        {"target with another identifier",
         [&](Setup& s) {
             BundleOptions other;
             other.version = "1.2.3";
             other.identifier = "org.example.Other";
             makeBundle(apps_ / "Other.app", other);
             s.arguments[3] = (apps_ / "Other.app").string();
         },
         "invalid"},
        {"feed of 8193 bytes",
         [](Setup& s) {
             std::string feed(s.release.feed.begin(), s.release.feed.end());
             feed.pop_back();
             feed += ",\"pad\":\"" + std::string(8193 - feed.size() - 10, 'x') + "\"}";
             ASSERT_EQ(feed.size(), 8193u);
             fs::remove(s.work / "signed-feed.json");
             release::writeFile(s.work / "signed-feed.json", bytesOf(feed), 0600);
         },
         "invalid"},
        {"feed signed by another key",
         [](Setup& s) {
             auto package = release::packageOf(s.release.archive);
             fs::remove(s.work / "signed-feed.json");
             release::writeFile(s.work / "signed-feed.json",
                                release::feed(release::payload("1.3.0", package, package),
                                              release::generateKeyPair().secretKey),
                                0600);
         },
         "invalid"},
        {"feed file missing", [](Setup& s) { fs::remove(s.work / "signed-feed.json"); },
         "stat signed-feed.json: No such file or directory"},
        {"version argument other than the feed's", [](Setup& s) { s.arguments[4] = "1.3.1"; },
         "invalid"},
        {"feed version equal to the installed one", [](Setup& s) { s.arguments[4] = "1.2.3"; },
         "invalid", withOptions([](BundleOptions& o) { o.version = "1.2.3"; })},
        {"archive one byte longer",
         [](Setup& s) {
             std::ofstream(s.work / "update.zip", std::ios::app | std::ios::binary) << 'x';
         },
         "invalid"},
        {"archive of the right size with another digest",
         [](Setup& s) {
             // The archive itself is a good release; only the digest differs.
             auto package = release::packageOf(s.release.archive);
             package.sha256 = updatecrypto::sha256Hex(bytesOf("another archive"));
             fs::remove(s.work / "signed-feed.json");
             release::writeFile(s.work / "signed-feed.json",
                                release::feed(release::payload("1.3.0", package, package),
                                              publisherKey().secretKey),
                                0600);
         },
         "invalid"},
        {"digest in upper case",
         [](Setup& s) {
             auto package = release::packageOf(s.release.archive);
             for (auto& c : package.sha256)
                 c = static_cast<char>(std::toupper(c));
             fs::remove(s.work / "signed-feed.json");
             release::writeFile(s.work / "signed-feed.json",
                                release::feed(release::payload("1.3.0", package, package),
                                              publisherKey().secretKey),
                                0600);
         },
         "invalid"},
        {"bundle already staged", [](Setup& s) { fs::create_directory(s.work / "Koravel.app"); },
         "invalid"},
        {"new bundle with another identifier", [](Setup&) {}, "invalid",
         withOptions([](BundleOptions& o) { o.identifier = "org.example.Other"; })},
        {"new bundle of another version than the feed", [](Setup&) {}, "invalid",
         [&] {
             BundleOptions options;
             options.version = "1.3.1";
             Release r = makeRelease(options);
             r.version = "1.3.0";
             r.feed = feedFor(r.archive, "1.3.0");
             return r;
         }},
        {"executable named differently", [](Setup&) {}, "invalid",
         withOptions([](BundleOptions& o) { o.executable = "Other"; })},
        {"file changed after signing", [](Setup&) {}, "commandFailed",
         withOptions([](BundleOptions& o) {
             o.afterSigning = [](const fs::path& b) {
                 std::ofstream(b / "Contents/Resources/behaviour") << "crash";
             };
         })},
        {"file added after signing", [](Setup&) {}, "commandFailed",
         withOptions([](BundleOptions& o) {
             o.afterSigning = [](const fs::path& b) {
                 std::ofstream(b / "Contents/Resources/extra") << "x";
             };
         })},
        {"file removed after signing", [](Setup&) {}, "commandFailed",
         withOptions([](BundleOptions& o) {
             o.afterSigning = [](const fs::path& b) {
                 fs::remove(b / "Contents/Resources/behaviour");
             };
         })},
        {"mode changed after signing", [](Setup&) {}, "commandFailed",
         withOptions([](BundleOptions& o) {
             o.afterSigning = [](const fs::path& b) {
                 fs::permissions(b / "Contents/Info.json", fs::perms::owner_read,
                                 fs::perm_options::replace);
             };
         })},
        {"manifest signed by another key", [](Setup&) {}, "commandFailed",
         withOptions([](BundleOptions& o) {
             static const release::KeyPair other = release::generateKeyPair();
             o.key = &other;
         })},
        {"archive with a symbolic link", [](Setup&) {}, "invalid",
         hostile({"Koravel.app/Contents/bin/tool", Kind::symlink, 0777, {}, "/usr/bin/env"})},
        {"archive with a link to a folder outside", [](Setup&) {}, "invalid",
         hostile({"Koravel.app/Contents/Resources/out", Kind::symlink, 0777, {}, "../../.."})},
        {"archive entry with ..", [](Setup&) {}, "invalid",
         hostile({"Koravel.app/../../escaped", Kind::file, 0644, bytesOf("x"), {}})},
        {"archive entry with an absolute path", [](Setup&) {}, "invalid",
         [&] {
             return hostile(
                 {(temp_.path() / "absolute").string(), Kind::file, 0644, bytesOf("x"), {}})();
         }},
        {"archive entry outside the bundle", [](Setup&) {}, "invalid",
         hostile({"installer2", Kind::file, 0755, bytesOf("x"), {}})},
    };

    pid_t old = startOldApplication();
    const auto before = snapshot();
    const Release good = makeRelease();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Setup s;
        s.release = c.release ? c.release() : good;
        s.work = prepareWork(s.release);
        s.arguments = installerArguments(s.work, old, "1.3.0");
        c.adjust(s);
        Run run = runInstaller(s.work, s.arguments);
        EXPECT_EQ(run.status, 1) << run.errors;
        EXPECT_EQ(run.errors, std::string("[Koravel] Update install failed: ") + c.error + "\n");
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(fs::exists(s.work / "started"));
        EXPECT_TRUE(processes_.runningApplication(old).has_value());
    }
    EXPECT_FALSE(fs::exists(temp_.path() / "escaped"));
    EXPECT_FALSE(fs::exists(temp_.path() / "absolute"));
}

TEST_F(InstallerTest, OldApplicationThatDoesNotQuitStopsTheInstallBeforeTheSwap) {
    pid_t old = startOldApplication();
    const auto before = snapshot();
    fs::path work = prepareWork(makeRelease());
    Run run = runInstaller(work, installerArguments(work, old, "1.3.0"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "[Koravel] Update install failed: commandFailed\n");
    EXPECT_TRUE(fs::exists(work / "started"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(InstallerTest, KilledAtAnyStepLeavesAWholeRunnableBundle) {
    struct Case {
        const char* step;
        const char* behaviour;
        const char* installed;
    };
    const Case cases[] = {
        {"verified", "normal", "1.2.3"},   {"unpacked", "normal", "1.2.3"},
        {"validated", "normal", "1.2.3"},  {"started", "normal", "1.2.3"},
        {"old-exited", "normal", "1.2.3"}, {"swapped", "normal", "1.3.0"},
        {"launched", "normal", "1.3.0"},   {"rolling-back", "crash", "1.3.0"},
        {"rolled-back", "crash", "1.2.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        BundleOptions options;
        options.behaviour = c.behaviour;
        Release release = makeRelease(options);
        ::setenv("KORAVEL_TEST_FAULT", c.step, 1);
        try {
            int status = installThroughStaging(release);
            EXPECT_EQ(status, 128 + SIGKILL);
        } catch (const UpdateError& error) {
            // Killed before it took over: the hand-over fails and cleans up.
            EXPECT_EQ(error.code(), UpdateError::Code::commandFailed);
            EXPECT_TRUE(workDirectories(apps_).empty());
        }
        EXPECT_EQ(wholeAndRunnable(), c.installed);
        resetToInstalled();
    }
}

TEST_F(InstallerTest, InstallerThatExitsAtOnceFailsTheHandOverQuicklyAndCleansUp) {
    Release release = makeRelease();
    release.version = "1.3.1";  // the installer refuses: not the feed's version
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(
        {
            try {
                installThroughStaging(release);
            } catch (const UpdateError& error) {
                EXPECT_EQ(error.code(), UpdateError::Code::commandFailed);
                throw;
            }
        },
        UpdateError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(workDirectories(apps_).empty());
    EXPECT_EQ(installedVersion(), "1.2.3");
}

TEST_F(InstallerTest, StagingBesideABundleInAReadOnlyFolderLeavesNothing) {
    Release release = makeRelease();
    fs::permissions(temp_.path(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    fs::permissions(apps_,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    // Permissions do not stop root, so the staging runs as nobody when we are root.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        auto system = realSystem(files_, processes_);
        StagingRequest request = stagingRequest(release, KORAVEL_TEST_APP, ::getpid());
        try {
            stageInstallation(request, system);
        } catch (const FileError& error) {
            ::_exit(error.error() == EACCES ? 0 : 3);
        } catch (...) {
            ::_exit(4);
        }
        ::_exit(5);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::permissions(apps_, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(workDirectories(apps_).empty());
}

TEST(WorkDirectoryName, IsAFreshUpperCaseUuidEachTime) {
    std::set<std::string> names;
    for (int i = 0; i < 100; ++i) {
        std::string name = newWorkDirectoryName();
        ASSERT_EQ(name.size(), kWorkPrefix.size() + 36) << name;
        EXPECT_TRUE(name.starts_with(kWorkPrefix));
        std::string uuid = name.substr(kWorkPrefix.size());
        for (std::size_t at : {8u, 13u, 18u, 23u})
            EXPECT_EQ(uuid[at], '-') << uuid;
        for (char c : uuid)
            EXPECT_TRUE(c == '-' || std::isdigit(c) || (c >= 'A' && c <= 'F'));
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 100u);
}

// Processes as seen by an application running from a given bundle.
class ProcessesAt : public PosixProcesses {
  public:
    explicit ProcessesAt(std::string executable) : executable_(std::move(executable)) {}
    std::optional<std::string> executablePath() override { return executable_; }

  private:
    std::string executable_;
};

TEST_F(InstallerTest, FinishWritesReadyOnlyForAWorkDirectoryBesideItsBundle) {
    ProcessesAt processes((target_ / "Contents/bin/Koravel").string());
    auto makeWork = [&](const fs::path& work, const std::string& identifier) {
        BundleOptions old;
        old.version = "1.2.3";
        old.identifier = identifier;
        makeBundle(work / "Koravel.app", old);
        return work;
    };
    struct Case {
        const char* name;
        fs::path work;
        std::vector<std::string> tail;  // after the work path
        bool ready;
    };
    const fs::path good = apps_ / ".koravel-update-A";
    const Case cases[] = {
        {"manual", makeWork(good, "local.ardel.Koravel"), {"manual"}, true},
        {"three entries after the flag",
         makeWork(apps_ / ".koravel-update-B", "local.ardel.Koravel"),
         {"manual", "x"},
         false},
        {"no mode", makeWork(apps_ / ".koravel-update-C", "local.ardel.Koravel"), {}, false},
        {"outside the bundle's folder",
         makeWork(temp_.path() / ".koravel-update-D", "local.ardel.Koravel"),
         {"manual"},
         false},
        {"without the prefix",
         makeWork(apps_ / "koravel-update-E", "local.ardel.Koravel"),
         {"manual"},
         false},
        {"old bundle of another identifier",
         makeWork(apps_ / ".koravel-update-F", "other"),
         {"manual"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto system = realSystem(files_, processes);
        std::vector<std::string> arguments{"Koravel", "--background", "--updated-from",
                                           c.work.string()};
        arguments.insert(arguments.end(), c.tail.begin(), c.tail.end());
        finishUpdate(arguments, UpdateRelease::bundleID, system);
        EXPECT_EQ(fs::exists(c.work / "ready"), c.ready);
    }

    // Login: registers only when not registered; a second call does not fail.
    sim::SimLoginItems loginItems;
    auto system = realSystem(files_, processes);
    system.loginItems = &loginItems;
    fs::remove(good / "ready");
    std::vector<std::string> login{"Koravel", "--updated-from", good.string(), "login"};
    finishUpdate(login, UpdateRelease::bundleID, system);
    finishUpdate(login, UpdateRelease::bundleID, system);
    EXPECT_EQ(loginItems.registerCalls, 1);
    EXPECT_EQ(loginItems.currentStatus, LoginItemStatus::enabled);
    EXPECT_TRUE(fs::exists(good / "ready"));
}

TEST(InstallerArguments, ProcessIdentifier) {
    struct Case {
        const char* text;
        std::optional<int> pid;
    };
    const Case cases[] = {
        {"2", 2},
        {"+42", 42},
        {"2147483647", 2147483647},
        {"1", std::nullopt},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {" 12", std::nullopt},
        {"+-3", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installer::processID(c.text), c.pid) << c.text;
}

}  // namespace
}  // namespace koravel::testing
