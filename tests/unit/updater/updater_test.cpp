#include "main/updater/updater.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/linux/posix_files.h"
#include "platform/linux/posix_processes.h"
#include "platform/memory_defaults_store.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_network.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/sim_user_interface.h"
#include "platform/sim/sim_workspace.h"
#include "tests/unit/updater/updater_test_support.h"
#include "tools/release/release_tooling.h"

namespace koravel {
namespace {

namespace fs = std::filesystem;

const char* const kCheckFailed = "Не удалось проверить обновления. Попробуйте позже.";
const char* const kUpToDate = "У вас актуальная версия Koravel.";
const char* const kInstallFailed = "Не удалось установить обновление";

// A child that stands for the installer: it "takes over" at once by writing
// the marker, or exits without doing so.
class FakeInstaller : public ChildProcess {
  public:
    explicit FakeInstaller(bool running) : running_(running) {}
    int pid() const override { return 999; }
    bool isRunning() override { return running_; }
    void terminate() override { running_ = false; }
    int wait() override { return 0; }

  private:
    bool running_;
};

// The application runs from a bundle in a temporary folder; launching the
// installer is simulated.
class AppProcesses : public PosixProcesses {
  public:
    std::string executable;
    bool installerTakesOver = true;
    std::vector<std::vector<std::string>> launches;

    std::optional<std::string> executablePath() override { return executable; }
    int currentProcessID() override { return 4242; }
    std::unique_ptr<ChildProcess> launch(const std::string&, const std::vector<std::string>& args,
                                         const std::string& directory) override {
        launches.push_back(args);
        if (installerTakesOver) std::ofstream(directory + "/started");
        return std::make_unique<FakeInstaller>(installerTakesOver);
    }
};

class UpdaterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bundle_ = temp_.path() / "Applications" / "Koravel.app";
        setInstalledVersion("1.2.3");
        processes_.executable = (bundle_ / "Contents/bin/Koravel").string();
        std::ofstream(processes_.executable) << "#!/bin/sh\n";
    }

    void setInstalledVersion(const std::optional<std::string>& version) {
        fs::create_directories(bundle_ / "Contents/bin");
        nlohmann::json info{{"CFBundleIdentifier", "local.ardel.Koravel"},
                            {"CFBundleExecutable", "Koravel"}};
        if (version) info["CFBundleShortVersionString"] = *version;
        std::ofstream(bundle_ / "Contents/Info.json", std::ios::trunc) << info.dump();
    }

    std::shared_ptr<Updater> makeUpdater() {
        return Updater::create({clock_, ui_, workspace_, loginItems_, defaults_, network_, worker_,
                                files_, processes_, [this](double) { ++sleeps_; }, key_.publicKey});
    }

    // Publishes a release: its feed at the feed address and its archive.
    UpdateRelease publish(const std::string& version, const Bytes& archive = Bytes(300, 'z')) {
        auto package = release::packageOf(archive);
        Bytes feed = release::feed(release::payload(version, package, package), key_.secretKey);
        network_.serve(UpdateRelease::feed, feed);
        UpdateRelease published;
        published.version = version;
        published.mac = {package.bytes, package.sha256};
        network_.serve(published.macURL(), archive);
        return published;
    }

    int requestsFor(const std::string& address) const {
        return static_cast<int>(
            std::count(network_.requests.begin(), network_.requests.end(), address));
    }

    std::vector<std::string> alertTexts() const {
        std::vector<std::string> out;
        for (const auto& alert : ui_.alerts)
            out.push_back(alert.messageText);
        return out;
    }

    void settle() { clock_.runFor(0.1); }

    testing::TemporaryFolder temp_;
    fs::path bundle_;
    release::KeyPair key_ = release::generateKeyPair();
    sim::SimClock clock_;
    sim::SimUserInterface ui_;
    sim::SimWorkspace workspace_{clock_};
    sim::SimLoginItems loginItems_;
    MemoryDefaultsStore defaults_;
    sim::SimNetwork network_;
    sim::SimWorker worker_;
    PosixFileSystem files_{unpackArchive};
    AppProcesses processes_;
    int sleeps_ = 0;
};

TEST_F(UpdaterTest, ManualCheckShowsOneAlertForEveryOutcome) {
    struct Case {
        const char* name;
        std::function<void()> serve;
        std::vector<std::string> alerts;
    };
    auto status = [this](long code) {
        return [this, code] {
            publish("1.2.4");
            network_.responses[UpdateRelease::feed].status = code;
        };
    };
    const std::vector<Case> cases = {
        {"no network", [] {}, {kCheckFailed}},
        {"status 304", status(304), {kCheckFailed}},
        {"status 206", status(206), {kCheckFailed}},
        {"redirect to http",
         [this] {
             publish("1.2.4");
             network_.responses[UpdateRelease::feed].finalAddress = "http://example.org/u.json";
         },
         {kCheckFailed}},
        {"feed over 8192 bytes",
         [this] { network_.serve(UpdateRelease::feed, Bytes(8193, ' ')); },
         {kCheckFailed}},
        {"feed signed by another key",
         [this] {
             auto package = release::packageOf(Bytes(3, 'z'));
             network_.serve(UpdateRelease::feed,
                            release::feed(release::payload("1.2.4", package, package),
                                          release::generateKeyPair().secretKey));
         },
         {kCheckFailed}},
        {"same version", [this] { publish("1.2.3"); }, {kUpToDate}},
        {"older version", [this] { publish("1.2.2"); }, {kUpToDate}},
        {"newer version", [this] { publish("1.2.4"); }, {"Доступен Koravel 1.2.4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        network_.responses.clear();
        ui_.alerts.clear();
        ui_.alertAnswers = {1};  // "Позже" for the offer
        c.serve();
        auto updater = makeUpdater();
        updater->check(true);
        EXPECT_TRUE(updater->busy());
        settle();
        EXPECT_EQ(alertTexts(), c.alerts);
        EXPECT_FALSE(updater->busy());
    }
}

TEST_F(UpdaterTest, OfferAlertTextsAndLaterLeavesEverythingAsItWas) {
    publish("1.2.4");
    auto updater = makeUpdater();
    ui_.alertAnswers = {1};
    updater->check(true);
    settle();
    ASSERT_EQ(ui_.alerts.size(), 1u);
    const Alert& offer = ui_.alerts[0];
    EXPECT_EQ(offer.informativeText,
              "Обновление заменит приложение на месте и перезапустит его. Настройки сохранятся.");
    EXPECT_EQ(offer.buttons, (std::vector<std::string>{"Обновить и перезапустить", "Позже"}));
    EXPECT_EQ(ui_.activations, 1);
    EXPECT_TRUE(processes_.launches.empty());
    EXPECT_FALSE(updater->busy());

    ui_.alertAnswers = {1};
    updater->check(true);
    settle();
    EXPECT_EQ(alertTexts(),
              (std::vector<std::string>{"Доступен Koravel 1.2.4", "Доступен Koravel 1.2.4"}));
}

TEST_F(UpdaterTest, MissingInstalledVersionIsNeverOlder) {
    setInstalledVersion(std::nullopt);
    publish("99.0.0");
    auto updater = makeUpdater();
    updater->check(true);
    settle();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{kUpToDate});
}

TEST_F(UpdaterTest, BackgroundChecksDownloadAndAnnounceEachVersionOnce) {
    UpdateRelease published = publish("1.3.0");
    auto updater = makeUpdater();
    std::vector<std::string> announced;
    updater->onAvailable = [&](const std::string& version) { announced.push_back(version); };
    for (int i = 0; i < 2; ++i) {
        updater->check(false);
        settle();
    }
    EXPECT_TRUE(ui_.alerts.empty());
    EXPECT_EQ(announced, std::vector<std::string>{"1.3.0"});
    EXPECT_EQ(requestsFor(published.macURL()), 1);
    ASSERT_TRUE(updater->downloaded());
    EXPECT_EQ(updater->downloaded()->first, "1.3.0");
    EXPECT_EQ(updater->lastOffered(), "1.3.0");
}

TEST_F(UpdaterTest, FailedBackgroundDownloadIsSilentAndRetriedNextTime) {
    UpdateRelease published = publish("1.3.0");
    network_.serve(published.macURL(), Bytes(299, 'z'));  // one byte short
    auto updater = makeUpdater();
    int announced = 0;
    updater->onAvailable = [&](const std::string&) { ++announced; };
    updater->check(false);
    settle();
    EXPECT_FALSE(updater->downloaded());
    EXPECT_FALSE(updater->lastOffered());
    network_.serve(published.macURL(), Bytes(300, 'z'));
    updater->check(false);
    settle();
    EXPECT_TRUE(ui_.alerts.empty());
    EXPECT_EQ(announced, 1);
}

TEST_F(UpdaterTest, SwitchingOffDuringADownloadStoresButDoesNotAnnounce) {
    publish("1.3.0");
    auto updater = makeUpdater();
    int announced = 0;
    updater->onAvailable = [&](const std::string&) { ++announced; };
    worker_.hold = true;
    updater->check(false);
    clock_.runUntilIdle();
    worker_.runHeld();  // the feed
    clock_.runUntilIdle();
    updater->toggleAutomatic();  // off; does not cancel the running check
    EXPECT_FALSE(updater->automatic());
    worker_.runHeld();  // the archive
    settle();
    EXPECT_TRUE(updater->downloaded());
    EXPECT_FALSE(updater->lastOffered());
    EXPECT_EQ(announced, 0);
}

TEST_F(UpdaterTest, ChecksWhileBusyAreDropped) {
    publish("1.2.4");
    auto updater = makeUpdater();
    worker_.hold = true;
    updater->check(false);
    clock_.runUntilIdle();
    updater->check(true);  // dropped: no alert at all
    worker_.runHeld();
    settle();
    worker_.runHeld();
    settle();
    EXPECT_TRUE(ui_.alerts.empty());
    EXPECT_EQ(requestsFor(UpdateRelease::feed), 1);
}

TEST_F(UpdaterTest, AutomaticSettingDefaultsToOnAndTogglingOnChecksAtOnce) {
    auto updater = makeUpdater();
    EXPECT_TRUE(updater->automatic());
    defaults_.setString("checkForUpdatesAutomatically", "no");
    EXPECT_TRUE(updater->automatic()) << "a value that is not a Boolean counts as unset";
    updater->toggleAutomatic();
    EXPECT_EQ(defaults_.boolValue("checkForUpdatesAutomatically"), false);
    settle();
    EXPECT_EQ(requestsFor(UpdateRelease::feed), 0);
    updater->toggleAutomatic();
    EXPECT_EQ(defaults_.boolValue("checkForUpdatesAutomatically"), true);
    settle();
    EXPECT_EQ(requestsFor(UpdateRelease::feed), 1);
}

TEST_F(UpdaterTest, StartChecksAfter30SecondsAndThenEverySixHours) {
    publish("1.2.3");
    auto updater = makeUpdater();
    updater->start();
    clock_.runFor(29.9);
    EXPECT_EQ(requestsFor(UpdateRelease::feed), 0);
    clock_.runFor(0.2);
    EXPECT_EQ(requestsFor(UpdateRelease::feed), 1);
    clock_.runFor(21600 - 30.1 - 0.1);
    EXPECT_EQ(requestsFor(UpdateRelease::feed), 1);
    clock_.runFor(0.2);
    EXPECT_EQ(requestsFor(UpdateRelease::feed), 2);
    clock_.runFor(21600);
    EXPECT_EQ(requestsFor(UpdateRelease::feed), 3);
    EXPECT_TRUE(ui_.alerts.empty());

    updater.reset();  // the timer goes with the updater
    clock_.runFor(21600);
    EXPECT_EQ(requestsFor(UpdateRelease::feed), 3);
}

TEST_F(UpdaterTest, StartDoesNotCheckWhenAutomaticChecksAreOff) {
    publish("1.2.3");
    defaults_.setBool("checkForUpdatesAutomatically", false);
    auto updater = makeUpdater();
    updater->start();
    clock_.runFor(21601);
    EXPECT_EQ(requestsFor(UpdateRelease::feed), 0);
}

TEST_F(UpdaterTest, AnotherBundleIdentifierDisablesEverything) {
    publish("1.2.4");
    workspace_.bundleIdentifier = "org.example.Fork";
    auto updater = makeUpdater();
    updater->start();
    updater->check(true);
    clock_.runFor(21601);
    EXPECT_TRUE(network_.requests.empty());
    EXPECT_TRUE(ui_.alerts.empty());
}

TEST_F(UpdaterTest, AcceptedOfferStagesTheInstallerAndTerminates) {
    UpdateRelease published = publish("1.3.0");
    auto updater = makeUpdater();
    updater->check(false);  // the background check downloads 1.3.0
    settle();
    loginItems_.currentStatus = LoginItemStatus::enabled;
    ui_.alertAnswers = {0};
    updater->check(true);
    settle();
    EXPECT_TRUE(ui_.terminateRequested);
    EXPECT_TRUE(updater->busy()) << "stays busy until the application ends";
    EXPECT_EQ(requestsFor(published.macURL()), 1) << "the stored archive is used";
    ASSERT_EQ(processes_.launches.size(), 1u);
    const auto& args = processes_.launches[0];
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[1], "--install-update");
    EXPECT_EQ(args[2], "4242");
    EXPECT_EQ(args[3], bundle_.string());
    EXPECT_EQ(args[4], "1.3.0");
    EXPECT_EQ(args[5], "login");
    fs::path work = fs::path(args[0]).parent_path();
    EXPECT_EQ(work.parent_path(), bundle_.parent_path());
    EXPECT_TRUE(work.filename().string().starts_with(".koravel-update-"));
    EXPECT_EQ(
        testing::bytesOf(std::string(
            std::istreambuf_iterator<char>(std::ifstream(work / "signed-feed.json").rdbuf()), {})),
        network_.responses[UpdateRelease::feed].body)
        << "the installer gets the feed exactly as fetched";
    EXPECT_EQ(fs::file_size(work / "update.zip"), 300u);
}

TEST_F(UpdaterTest, InstallOfAnotherVersionDownloadsAnew) {
    publish("1.3.0");
    auto updater = makeUpdater();
    updater->check(false);
    settle();
    UpdateRelease newer = publish("1.3.1", Bytes(400, 'y'));
    ui_.alertAnswers = {0};
    updater->check(true);
    settle();
    EXPECT_EQ(requestsFor(newer.macURL()), 1);
    EXPECT_TRUE(ui_.terminateRequested);
    EXPECT_EQ(processes_.launches.at(0)[5], "manual");
}

TEST_F(UpdaterTest, FailedInstallShowsTheAlertAndCanOpenTheDownloadPage) {
    publish("1.3.0");
    processes_.installerTakesOver = false;
    auto updater = makeUpdater();
    ui_.alertAnswers = {0, 0};  // install; then "Открыть страницу загрузки"
    updater->check(true);
    settle();
    EXPECT_FALSE(ui_.terminateRequested);
    EXPECT_FALSE(updater->busy());
    EXPECT_EQ(sleeps_, 0) << "an installer that is gone is noticed without waiting";
    ASSERT_EQ(ui_.alerts.size(), 2u);
    EXPECT_EQ(ui_.alerts[1].messageText, kInstallFailed);
    EXPECT_EQ(ui_.alerts[1].informativeText,
              "Текущая версия остаётся доступной. Можно скачать новую сборку и заменить "
              "приложение вручную.");
    EXPECT_EQ(ui_.alerts[1].buttons,
              (std::vector<std::string>{"Открыть страницу загрузки", "Закрыть"}));
    EXPECT_EQ(workspace_.openedURLs, std::vector<std::string>{UpdateRelease::downloadPage});
    for (const auto& entry : fs::directory_iterator(bundle_.parent_path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".koravel-update-"))
            << "the work directory is removed";
    }
}

TEST_F(UpdaterTest, FailedDownloadAtInstallShowsTheAlert) {
    UpdateRelease published = publish("1.3.0");
    auto updater = makeUpdater();
    network_.serve(published.macURL(), Bytes(300, 'q'));  // wrong digest
    ui_.alertAnswers = {0, 1};
    updater->check(true);
    settle();
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{"Доступен Koravel 1.3.0", kInstallFailed}));
    EXPECT_TRUE(processes_.launches.empty());
    EXPECT_TRUE(workspace_.openedURLs.empty());
}

}  // namespace
}  // namespace koravel
