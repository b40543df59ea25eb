#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "main/updater/update_release.h"
#include "platform/defaults_store.h"
#include "platform/files.h"
#include "platform/login_items.h"
#include "platform/main_queue.h"
#include "platform/network.h"
#include "platform/processes.h"
#include "platform/user_interface.h"
#include "platform/worker.h"
#include "platform/workspace.h"

namespace koravel {

// The services the updater uses; the backend owns them and outlives it.
struct UpdaterServices {
    MainQueue& mainQueue;
    UserInterface& userInterface;
    Workspace& workspace;
    LoginItems& loginItems;
    DefaultsStore& defaults;
    Network& network;
    Worker& worker;
    FileSystem& files;
    Processes& processes;
    // Sleeps of the hand-over wait, which runs on the worker.
    std::function<void(double seconds)> backgroundSleep;
    // The feed's signing key; absent (every caller but tests) is the built-in key.
    std::optional<std::string> trustedKey = std::nullopt;
};

// The updater of the running application: periodic and manual checks of the
// signed feed, offering a newer release, preparing its download in the
// background, and handing over to the installer. Main thread only.
class Updater : public std::enable_shared_from_this<Updater> {
  public:
    // The outcome of an asynchronous read: the bytes, or the error.
    struct Fetched {
        std::optional<Bytes> bytes;
        std::exception_ptr error;
    };

    static std::shared_ptr<Updater> create(UpdaterServices services);

    // At launch: the first check 30 s later, then one every 6 hours.
    void start();
    // One check; a manual one reports every outcome and offers a newer
    // release, an automatic one is silent and downloads it ahead of time.
    void check(bool manual);
    // Flips the automatic-check setting; switching it on checks at once.
    void toggleAutomatic();
    // The setting under "checkForUpdatesAutomatically"; true when unset.
    bool automatic() const;

    // Told the version when a background check has a verified update ready.
    std::function<void(const std::string& version)> onAvailable;

    // Reads the body at `address` (at most `limit` bytes) on the worker and
    // delivers the result on the main queue.
    static void fetch(Network& network, Worker& worker, MainQueue& mainQueue,
                      const std::string& address, std::int64_t limit,
                      std::function<void(Fetched)> completion);

    // State, for the application shell and tests.
    bool busy() const { return busy_; }
    const std::optional<std::pair<std::string, Bytes>>& downloaded() const { return downloaded_; }
    const std::optional<std::string>& lastOffered() const { return lastOffered_; }

    static constexpr double kFirstCheckDelay = 30;
    static constexpr double kCheckInterval = 21600;

  private:
    explicit Updater(UpdaterServices services);

    bool rightBundle();
    std::string installedVersion();
    void finishCheck();
    void received(bool manual, Fetched feed);
    void prepare(const UpdateRelease& release);
    void offer(const UpdateRelease& release, const Bytes& feed);
    // Obtains the archive, stages the installation off the main thread and,
    // on success, terminates the application; otherwise `failed` runs.
    void install(const UpdateRelease& release, const Bytes& feed,
                 std::function<void(std::exception_ptr)> failed);
    void stage(const UpdateRelease& release, const Bytes& feed, Bytes archive,
               std::function<void(std::exception_ptr)> failed);
    void showAlert(const std::string& message, bool activateFirst = true);

    UpdaterServices services_;
    bool busy_ = false;
    std::optional<std::pair<std::string, Bytes>> downloaded_;
    std::optional<std::string> lastOffered_;
    Subscription schedule_;
    const std::string autoKey_ = "checkForUpdatesAutomatically";
};

}  // namespace koravel
