#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "main/updater/bundle_manifest.h"
#include "main/updater/crypto.h"
#include "main/updater/installer.h"
#include "main/updater/staging.h"
#include "main/updater/update_release.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/posix_processes.h"
#include "tests/unit/updater/updater_test_support.h"
#include "tools/release/release_tooling.h"

extern char** environ;

namespace koravel::testing {

namespace fs = std::filesystem;

inline const release::KeyPair& publisherKey() {
    static const release::KeyPair pair = release::generateKeyPair();
    return pair;
}

// The installer's services on this machine, with real sleeps.
inline UpdaterSystem realSystem(FileSystem& files, Processes& processes) {
    UpdaterSystem system{files, processes, {}, {}, {}};
    system.sleep = [](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    };
    return system;
}

// The installation work directories in a folder.
inline std::vector<fs::path> workDirectories(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(kWorkPrefix)) out.push_back(entry.path());
    }
    return out;
}

struct BundleOptions {
    std::string version = "1.3.0";
    std::string identifier = "local.ardel.Koravel";
    std::string executable = "Koravel";
    std::string behaviour = "normal";
    // Runs after signing, to break the bundle on purpose.
    std::function<void(const fs::path& bundle)> afterSigning;
    const release::KeyPair* key = nullptr;
};

struct Release {
    Bytes archive;
    Bytes feed;
    std::string version;
};

inline Bytes readBytes(const fs::path& path) {
    return release::readFile(path);
}

// Installed bundle, stand-in applications and installer runs in a temporary
// folder. Applications started during a test are stopped at its end.
class InstallerFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        apps_ = temp_.path() / "Applications";
        fs::create_directory(apps_);
        target_ = apps_ / "Koravel.app";
        log_ = temp_.path() / "apps.log";
        ::setenv("KORAVEL_TEST_TRUSTED_KEY", publisherKey().publicKey.c_str(), 1);
        ::setenv("KORAVEL_TEST_SLEEP_SCALE", "0.05", 1);
        ::setenv("KORAVEL_TEST_APP_LOG", log_.c_str(), 1);
        ::unsetenv("KORAVEL_TEST_FAULT");
        ::unsetenv("KORAVEL_TEST_LOGIN_FILE");
        BundleOptions installed;
        installed.version = "1.2.3";
        makeBundle(target_, installed);
    }

    void TearDown() override {
        for (int pid : loggedPids())
            ::kill(pid, SIGKILL);
        for (pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Back to the old version installed and nothing running, between cases.
    void resetToInstalled() {
        TearDown();
        children_.clear();
        ::unsetenv("KORAVEL_TEST_FAULT");
        fs::remove_all(target_);
        for (const auto& entry : fs::directory_iterator(apps_))
            fs::remove_all(entry.path());
        fs::remove(log_);
        BundleOptions installed;
        installed.version = "1.2.3";
        makeBundle(target_, installed);
    }

    void makeBundle(const fs::path& bundle, const BundleOptions& options) {
        fs::create_directories(bundle / "Contents" / "bin");
        fs::create_directories(bundle / "Contents" / "Resources");
        nlohmann::json info{{"CFBundleIdentifier", options.identifier},
                            {"CFBundleShortVersionString", options.version},
                            {"CFBundleExecutable", options.executable}};
        std::ofstream(bundle / "Contents" / "Info.json") << info.dump(2);
        std::ofstream(bundle / "Contents" / "Resources" / "behaviour") << options.behaviour;
        // The program and the archive reader its installer mode runs.
        for (const auto& [program, name] :
             {std::pair<fs::path, std::string>{KORAVEL_TEST_APP, options.executable},
              {KORAVEL_UNPACK_HELPER, "koravel-unpack"}}) {
            fs::copy_file(program, bundle / "Contents" / "bin" / name);
            fs::permissions(bundle / "Contents" / "bin" / name,
                            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
        }
        release::signBundle(bundle, (options.key ? *options.key : publisherKey()).secretKey);
        if (options.afterSigning) options.afterSigning(bundle);
    }

    Release makeRelease(const BundleOptions& options = {}) {
        fs::path build = temp_.path() / ("build-" + std::to_string(++builds_));
        makeBundle(build / "Koravel.app", options);
        Release out;
        out.archive = release::zipBundle(build / "Koravel.app");
        out.version = options.version;
        out.feed = feedFor(out.archive, options.version);
        return out;
    }

    static Bytes feedFor(const Bytes& archive, const std::string& version) {
        auto package = release::packageOf(archive);
        return release::feed(release::payload(version, package, package), publisherKey().secretKey);
    }

    // A work directory next to the bundle, staged as the application would.
    fs::path prepareWork(const Release& release, const std::string& name = "") {
        fs::path work =
            apps_ /
            (name.empty() ? std::string(kWorkPrefix) + "TEST-" + std::to_string(++works_) : name);
        fs::create_directory(work);
        fs::permissions(work, fs::perms::owner_all, fs::perm_options::replace);
        release::writeFile(work / "update.zip", release.archive, 0600);
        release::writeFile(work / "signed-feed.json", release.feed, 0600);
        fs::copy_file(KORAVEL_TEST_APP, work / "installer");
        return work;
    }

    // What the running application hands to the staging of `release`.
    StagingRequest stagingRequest(const Release& release, const std::string& executable,
                                  pid_t processID, bool login = false) const {
        return {target_.string(), executable, release.archive, release.feed, release.version,
                processID,        login};
    }

    // Starts the installed application; returns once it runs from the bundle.
    pid_t startOldApplication() { return startApplication(target_); }

    // Starts the application of a bundle; returns once it runs from there.
    pid_t startApplication(const fs::path& bundle) {
        std::string exe = bundle / "Contents" / "bin" / "Koravel";
        pid_t pid = spawn(exe, {exe}, temp_.path());
        waitFor([&] { return processes_.runningApplication(pid).has_value(); });
        return pid;
    }

    void stopOldApplication(pid_t pid) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        std::erase(children_, pid);
    }

    std::vector<std::string> installerArguments(const fs::path& work, pid_t oldPid,
                                                const std::string& version) {
        return {(work / "installer").string(),
                "--install-update",
                std::to_string(oldPid),
                target_.string(),
                version,
                "manual"};
    }

    struct Run {
        int status = -1;
        std::string errors;
    };

    // Runs the installer to the end with the work directory as its folder.
    Run runInstaller(const fs::path& work, const std::vector<std::string>& arguments) {
        fs::path errors = temp_.path() / ("installer-" + std::to_string(++runs_) + ".err");
        pid_t pid = spawn((work / "installer").string(), arguments, work, errors);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::erase(children_, pid);
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text.str()};
    }

    pid_t spawn(const std::string& exe, const std::vector<std::string>& arguments,
                const fs::path& directory, const fs::path& errors = "/dev/null") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<char*> argv;
        for (const auto& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        int error = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(error, 0) << exe;
        children_.push_back(pid);
        return pid;
    }

    static void waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
        for (int i = 0; i < milliseconds / 5 && !condition(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Every entry of the installed bundle with modes and digests.
    std::vector<TreeEntry> snapshot() {
        auto parent = files_.openDirectory(apps_);
        return parent->listTree("Koravel.app");
    }

    std::string installedVersion() {
        auto parent = files_.openDirectory(apps_);
        auto info = installer::readBundleInfo(*parent, "Koravel.app");
        return info ? info->shortVersion.value_or("") : "";
    }

    // The bundle (by default the target) is whole (its signed manifest matches) and its
    // program runs; answers the version it reports.
    std::string wholeAndRunnable() { return wholeAndRunnable(target_); }
    std::string wholeAndRunnable(const fs::path& bundle) {
        auto parent = files_.openDirectory(bundle.parent_path());
        Bytes manifest = readBytes(bundle / "Contents/CodeSignature/manifest");
        Bytes signature = readBytes(bundle / "Contents/CodeSignature/signature");
        auto key = *updatecrypto::base64Decode(publisherKey().publicKey);
        if (!bundlemanifest::verify(bundlemanifest::listBundle(*parent, bundle.filename()),
                                    manifest, signature, key)) {
            return "broken";
        }
        std::string exe = (bundle / "Contents/bin/Koravel").string();
        fs::path out = temp_.path() / "version.out";
        std::string command = "'" + exe + "' --version > '" + out.string() + "'";
        if (std::system(command.c_str()) != 0) return "not runnable";
        std::ifstream in(out);
        std::string version;
        in >> version;
        return version;
    }

    std::vector<std::string> logLines() {
        std::ifstream in(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::vector<int> loggedPids() {
        std::vector<int> pids;
        for (const auto& line : logLines())
            pids.push_back(std::atoi(line.c_str()));
        return pids;
    }

    bool logged(const std::string& fragment) {
        for (const auto& line : logLines()) {
            if (line.find(fragment) != std::string::npos) return true;
        }
        return false;
    }

    // The same, giving an application that was just launched (by an installer
    // that does not wait for it) a moment to start and log.
    bool loggedSoon(const std::string& fragment) {
        waitFor([&] { return logged(fragment); });
        return logged(fragment);
    }

    TemporaryFolder temp_;
    fs::path apps_;
    fs::path target_;
    fs::path log_;
    PosixFileSystem files_{unpackArchive};
    PosixProcesses processes_;
    std::vector<pid_t> children_;
    int builds_ = 0;
    int works_ = 0;
    int runs_ = 0;
};

}  // namespace koravel::testing
