#include "frontends/ibus/engine_host.h"

#include <QCoreApplication>

#include "frontends/ibus/focused_application.h"
#include "main/rules/shortcut_preferences.h"

namespace koravel::ibus {
namespace {

constexpr int kIdentifyAttempts = 10;
constexpr double kIdentifyInterval = 0.1;

}  // namespace

EngineHost::EngineHost(MainQueue& queue, int argc, char** argv)
    : queue_(queue),
      focus_(
          [this](uint64_t serial, int64_t offset, int64_t length, std::string commit) {
              service_->invoke([this, serial, offset, length, commit = std::move(commit)] {
                  service_->edit(serial, offset, length, commit);
              });
          },
          [&queue] { return queue.uptime(); }),
      layouts_(queue,
               [this](const Language& language) {
                   service_->invoke([this, language] { service_->showLayout(language); });
               }),
      keys_(
          queue, [this] { return focus_.password(); },
          [this] { service_->invoke([this] { service_->replayHeld(); }); }),
      hotKeys_(queue),
      frontEnd_(focus_, queue),
      process_(argc, argv),
      defaultsFolder_(JsonDefaultsStore::userFolder()) {
    std::weak_ptr<int> alive = alive_;
    service_ = std::make_unique<IbusService>(
        IbusService::Parts{focus_, layouts_, keys_, hotKeys_},
        [this, alive, &queue](uint64_t serial, const std::string& client) {
            queue.post([this, alive, serial, client] {
                if (alive.lock()) identify(serial, client, 0);
            });
        },
        [&queue] { queue.post([] { QCoreApplication::quit(); }); });
}

EngineHost::~EngineHost() {
    alive_.reset();
    // The core reports through the service: it goes first.
    core_.reset();
    service_.reset();
}

bool EngineHost::start(bool startedByDaemon, const std::string& executable) {
    if (!service_->start(startedByDaemon, executable)) return false;
    makeCore();
    // The folder is watched, not the file: each write replaces the file by a
    // rename.
    std::error_code error;
    std::filesystem::create_directories(defaultsFolder_, error);
    if (!defaultsFolder_.empty())
        watcher_.addPath(QString::fromStdString(defaultsFolder_.string()));
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged,
                     [this](const QString&) { defaultsChanged(); });
    return true;
}

void EngineHost::makeCore() {
    keys_.stop();
    core_.reset();
    core_ = std::make_unique<input_method::CorrectionCore>(
        input_method::CoreServices{
            frontEnd_, keys_, layouts_, hotKeys_, queue_, spellChecker_, process_,
            [this](const std::string& message) {
                service_->invoke([this, message] { service_->showStatus(message); });
            }},
        defaultsFolder_);
    // An unknown name leaves the default chord.
    std::optional<std::string> toggle =
        core_->defaults().stringValue(ShortcutPreferences::kToggleKey);
    service_->setToggleKey(
        layoutToggleKey(toggle.value_or("")).value_or(LayoutToggleKey::altShift));
}

void EngineHost::defaultsChanged() {
    if (core_->settingsChanged()) makeCore();
}

void EngineHost::identify(uint64_t serial, const std::string& client, int attempt) {
    if (serial != focus_.serial()) return;
    std::optional<FocusedApplication> application = activeApplication();
    // A window that has just appeared becomes active a moment after its field
    // takes the focus.
    if ((!application || application->pid == process_.pid()) && attempt < kIdentifyAttempts) {
        std::weak_ptr<int> alive = alive_;
        queue_.postAfter(kIdentifyInterval, [this, alive, serial, client, attempt] {
            if (alive.lock()) identify(serial, client, attempt + 1);
        });
        return;
    }
    std::optional<input_method::TextUnit> deletion = input_method::TextUnit::codePoints;
    if (client == "gnome-shell") {
        // GTK 3 on Wayland takes deletions in bytes, GTK 4 in characters;
        // other toolkits, or none known, cannot be told.
        deletion.reset();
        if (application &&
            QString::fromStdString(application->toolkit).compare("gtk", Qt::CaseInsensitive) == 0) {
            if (application->toolkitVersion.starts_with("3."))
                deletion = input_method::TextUnit::utf8Bytes;
            else if (application->toolkitVersion.starts_with("4."))
                deletion = input_method::TextUnit::codePoints;
        }
    }
    // An unknown application gets the empty identifier: the default mode.
    FieldApplication field{application ? application->pid : 0,
                           application ? application->id : std::string()};
    focus_.setApplication(field, deletion);
    service_->invoke([this, id = field.id.value_or("")] { service_->showApplication(id); });
}

}  // namespace koravel::ibus
