#pragma once

// The defaults store of the Linux desktop: one JSON file, "defaults.json", in
// the user's configuration folder ($XDG_CONFIG_HOME/koravel, by default
// ~/.config/koravel). Each value is tagged with its type:
//   {"autoEnabled":{"type":"bool","value":true},
//    "correctionShortcut.v1":{"type":"string","value":"doubleShift"},
//    "correctionPreferences.v1":{"type":"bytes","value":"eyJhcHBNb2Rlcy..."}}
// (byte strings in standard base64).
//
// The file is read once, at construction; reads are then answered from
// memory. An entry this version cannot decode (an untagged value, a type it
// does not know) is reported and skipped, and stays in the file untouched for
// a version that can read it.
//
// Every write changes only its own key: under an exclusive lock on
// "defaults.json.lock" beside the file it re-reads the file, replaces or
// removes that one entry, and replaces the whole file atomically: the new
// content goes to a fresh temporary file in the same folder, which is synced
// and renamed over the old one, and then the folder is synced, so that a crash
// or a full disk leaves either the old or the new content, and two processes
// writing never lose each other's keys. A symbolic link in the file's place is
// written through: the file it leads to is replaced and the link stays.
// Temporary files that a crashed write left behind are removed at
// construction. A write that fails changes nothing: the file keeps its old
// content, the store keeps answering the old values, the failure is reported
// on standard error and the call answers false.
//
// A file that cannot be read or is not a JSON object is never overwritten: it
// is renamed to "defaults.json.corrupt-<UTC time>" (with "-2", "-3"... if that
// name is taken), this is reported once on standard error, and the store starts
// empty. If it cannot even be moved aside, the store starts empty and refuses
// every write, so that the file stays as it is.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/defaults_store.h"

namespace koravel {

class JsonDefaultsStore final : public DefaultsStore {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr const char* kFileName = "defaults.json";
    static constexpr const char* kLockName = "defaults.json.lock";

    // The store of the current user, in `userFolder()`.
    JsonDefaultsStore();
    // The store in `folder` (created on the first write). `clock` dates the
    // name of a file moved aside.
    explicit JsonDefaultsStore(std::filesystem::path folder,
                               Clock clock = std::chrono::system_clock::now);

    // The store in `folder` for reading only, for tools that must leave the
    // user's settings exactly as they are: an unusable file is reported and left
    // in place (the store then reads as empty), and every write is refused.
    static std::unique_ptr<JsonDefaultsStore> openReadOnly(std::filesystem::path folder);

    JsonDefaultsStore(const JsonDefaultsStore&) = delete;
    JsonDefaultsStore& operator=(const JsonDefaultsStore&) = delete;

    // $XDG_CONFIG_HOME/koravel when that variable holds an absolute path,
    // otherwise $HOME/.config/koravel (the home folder of the user database
    // when HOME is unset); empty when no home folder is known.
    static std::filesystem::path userFolder();

    const std::filesystem::path& file() const { return file_; }
    // Where an unusable file was moved at construction; absent if none was.
    const std::optional<std::filesystem::path>& movedAside() const { return movedAside_; }
    // False after an unusable file could not be moved aside, and for a store
    // opened read-only.
    bool writable() const { return writable_; }
    // Whether the file existed but could not be read or decoded.
    bool unusable() const { return unusable_; }

    std::optional<DefaultsValue> value(std::string_view key) const override;
    bool set(std::string_view key, const DefaultsValue& value) override;
    bool remove(std::string_view key) override;

    using Values = std::map<std::string, DefaultsValue, std::less<>>;

  private:
    struct ReadOnlyTag {};
    JsonDefaultsStore(std::filesystem::path folder, ReadOnlyTag);
    // Loads the file under the lock and removes crashed writes' leftovers.
    void openLocked();
    void load();
    void removeStaleTemporaryFiles();
    bool setAside(const std::string& reason);
    // Writes `value` under `key`, or removes the key when `value` is null.
    bool commit(const std::string& key, const DefaultsValue* value);

    std::filesystem::path folder_;
    std::filesystem::path file_;
    Clock clock_;
    Values values_;
    std::optional<std::filesystem::path> movedAside_;
    bool writable_ = true;
    bool readOnly_ = false;
    bool unusable_ = false;
};

}  // namespace koravel
