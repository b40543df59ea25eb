#include "main/updater/updater.h"

#include "main/base/platform_words.h"
#include "main/updater/bundle_info.h"
#include "main/updater/crypto.h"
#include "main/updater/download.h"
#include "main/updater/installer.h"
#include "main/updater/staging.h"
#include "main/updater/update_error.h"

namespace koravel {

namespace {

const char* const kCheckFailed = "Не удалось проверить обновления. Попробуйте позже.";
const char* const kUpToDate = "У вас актуальная версия Koravel.";
const char* const kOfferPrefix = "Доступен Koravel ";
const std::string_view kOfferText = kWords.updateOffer;
const char* const kInstall = "Обновить и перезапустить";
const char* const kLater = "Позже";
const char* const kInstallFailed = "Не удалось установить обновление";
const char* const kInstallFailedText =
    "Текущая версия остаётся доступной. Можно скачать новую сборку и заменить приложение "
    "вручную.";
const char* const kOpenDownloadPage = "Открыть страницу загрузки";
const char* const kClose = "Закрыть";

// This application's bundle: its path (links resolved), its executable, and
// its information dictionary.
struct OwnBundle {
    std::string path;
    std::string executable;
    BundleInfo info;
};

std::optional<OwnBundle> ownBundle(FileSystem& files, Processes& processes) {
    auto executable = processes.executablePath();
    if (!executable) return std::nullopt;
    auto bundle = bundlelayout::bundleOfExecutable(*executable);
    if (!bundle) return std::nullopt;
    auto resolved = files.resolvePath(*bundle);
    if (!resolved) return std::nullopt;
    try {
        auto parent = files.openDirectory(bundlelayout::parentPath(*resolved));
        auto info = installer::readBundleInfo(*parent, bundlelayout::lastComponent(*resolved));
        if (!info) return std::nullopt;
        return OwnBundle{*resolved, *executable, *info};
    } catch (const FileError&) {
        return std::nullopt;
    }
}

}  // namespace

std::shared_ptr<Updater> Updater::create(UpdaterServices services) {
    return std::shared_ptr<Updater>(new Updater(std::move(services)));
}

Updater::Updater(UpdaterServices services) : services_(std::move(services)) {}

bool Updater::automatic() const {
    return services_.defaults.boolValue(autoKey_).value_or(true);
}

bool Updater::rightBundle() {
    return services_.workspace.mainBundleIdentifier() == UpdateRelease::bundleID;
}

std::string Updater::installedVersion() {
    auto bundle = ownBundle(services_.files, services_.processes);
    return bundle ? bundle->info.shortVersion.value_or("") : "";
}

void Updater::start() {
    if (!rightBundle()) return;
    std::weak_ptr<Updater> weak = weak_from_this();
    services_.mainQueue.postAfter(kFirstCheckDelay, [weak] {
        if (auto self = weak.lock(); self && self->automatic()) self->check(false);
    });
    MainQueue& queue = services_.mainQueue;
    schedule_ = services_.mainQueue.repeating(kCheckInterval, [weak, &queue] {
        queue.post([weak] {
            if (auto self = weak.lock(); self && self->automatic()) self->check(false);
        });
    });
}

void Updater::toggleAutomatic() {
    services_.defaults.setBool(autoKey_, !automatic());
    if (automatic()) check(false);
}

void Updater::fetch(Network& network, Worker& worker, MainQueue& mainQueue,
                    const std::string& address, std::int64_t limit,
                    std::function<void(Fetched)> completion) {
    worker.run([&network, &mainQueue, address, limit, completion = std::move(completion)] {
        Fetched result;
        try {
            result.bytes = download::fetch(network, address, limit);
        } catch (...) {
            result.error = std::current_exception();
        }
        mainQueue.post([completion, result] { completion(result); });
    });
}

void Updater::check(bool manual) {
    if (busy_) return;
    if (!rightBundle()) return;
    busy_ = true;
    std::weak_ptr<Updater> weak = weak_from_this();
    services_.mainQueue.post([weak, manual] {
        auto self = weak.lock();
        if (!self) return;
        fetch(self->services_.network, self->services_.worker, self->services_.mainQueue,
              UpdateRelease::feed, UpdateRelease::kMaxFeedBytes, [weak, manual](Fetched feed) {
                  if (auto self = weak.lock()) self->received(manual, std::move(feed));
              });
    });
}

void Updater::received(bool manual, Fetched feed) {
    std::optional<UpdateRelease> release;
    if (feed.bytes) {
        try {
            release = UpdateRelease::parse(*feed.bytes, services_.trustedKey);
        } catch (const std::exception&) {
        }
    }
    if (!release) {
        if (manual) showAlert(kCheckFailed);
        finishCheck();
        return;
    }
    if (release->newer(installedVersion())) {
        if (manual) {
            offer(*release, *feed.bytes);
            finishCheck();
        } else if (lastOffered_ == release->version) {
            finishCheck();
        } else {
            prepare(*release);  // finishes the check when the download ends
        }
        return;
    }
    if (manual) showAlert(kUpToDate);
    finishCheck();
}

void Updater::finishCheck() {
    busy_ = false;
}

void Updater::prepare(const UpdateRelease& release) {
    std::weak_ptr<Updater> weak = weak_from_this();
    fetch(services_.network, services_.worker, services_.mainQueue, release.macURL(),
          release.mac.bytes, [weak, release](Fetched archive) {
              auto self = weak.lock();
              if (!self) return;
              if (archive.bytes && download::matches(*archive.bytes, release)) {
                  self->downloaded_ = std::make_pair(release.version, std::move(*archive.bytes));
                  if (self->automatic()) {
                      self->lastOffered_ = release.version;
                      if (self->onAvailable) self->onAvailable(release.version);
                  }
              }
              self->finishCheck();
          });
}

void Updater::showAlert(const std::string& message, bool activateFirst) {
    if (activateFirst) services_.userInterface.activate();
    services_.userInterface.runModal(Alert{message, "", {}});
}

void Updater::offer(const UpdateRelease& release, const Bytes& feed) {
    services_.userInterface.activate();
    int answer = services_.userInterface.runModal(
        Alert{kOfferPrefix + release.version, std::string(kOfferText), {kInstall, kLater}});
    if (answer != 0) return;
    std::weak_ptr<Updater> weak = weak_from_this();
    services_.mainQueue.post([weak, release, feed] {
        auto self = weak.lock();
        if (!self) return;
        self->busy_ = true;
        self->install(release, feed, [weak](std::exception_ptr) {
            auto self = weak.lock();
            if (!self) return;
            int choice = self->services_.userInterface.runModal(
                Alert{kInstallFailed, kInstallFailedText, {kOpenDownloadPage, kClose}});
            if (choice == 0) self->services_.workspace.openURL(UpdateRelease::downloadPage);
            self->busy_ = false;
        });
    });
}

void Updater::install(const UpdateRelease& release, const Bytes& feed,
                      std::function<void(std::exception_ptr)> failed) {
    if (!ownBundle(services_.files, services_.processes)) {
        failed(std::make_exception_ptr(UpdateError::invalid()));
        return;
    }
    if (downloaded_ && downloaded_->first == release.version &&
        updatecrypto::sha256Hex(downloaded_->second) == release.mac.sha256) {
        stage(release, feed, downloaded_->second, std::move(failed));
        return;
    }
    std::weak_ptr<Updater> weak = weak_from_this();
    fetch(services_.network, services_.worker, services_.mainQueue, release.macURL(),
          release.mac.bytes, [weak, release, feed, failed](Fetched archive) {
              auto self = weak.lock();
              if (!self) return;
              if (!archive.bytes) return failed(archive.error);
              if (!download::matches(*archive.bytes, release)) {
                  return failed(std::make_exception_ptr(UpdateError::invalid()));
              }
              self->stage(release, feed, std::move(*archive.bytes), failed);
          });
}

void Updater::stage(const UpdateRelease& release, const Bytes& feed, Bytes archive,
                    std::function<void(std::exception_ptr)> failed) {
    auto bundle = ownBundle(services_.files, services_.processes);
    if (!bundle) return failed(std::make_exception_ptr(UpdateError::invalid()));
    StagingRequest request{bundle->path,
                           bundle->executable,
                           std::move(archive),
                           feed,
                           release.version,
                           services_.processes.currentProcessID(),
                           services_.loginItems.status() == LoginItemStatus::enabled};
    std::weak_ptr<Updater> weak = weak_from_this();
    FileSystem& files = services_.files;
    Processes& processes = services_.processes;
    MainQueue& queue = services_.mainQueue;
    auto sleep = services_.backgroundSleep;
    services_.worker.run(
        [weak, request = std::move(request), &files, &processes, &queue, sleep, failed] {
            std::exception_ptr error;
            try {
                UpdaterSystem system{files, processes, nullptr, sleep, [](std::string_view) {}};
                stageInstallation(request, system);
            } catch (...) {
                error = std::current_exception();
            }
            queue.post([weak, error, failed] {
                auto self = weak.lock();
                if (!self) return;
                if (error) return failed(error);
                self->services_.userInterface.terminate();
            });
        });
}

}  // namespace koravel
