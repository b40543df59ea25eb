#include "platform/linux/json_defaults_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <utility>

namespace koravel {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr int kAsideAttempts = 10;
constexpr int kTemporaryAttempts = 10;

// Owns a POSIX file descriptor.
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    // Takes ownership of `fd`, closing the one held before.
    void reset(int fd) {
        reset();
        fd_ = fd;
    }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now and answers whether close succeeded (a deferred write error
    // may only show here).
    bool close() {
        int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

std::string errnoText(int error) {
    return std::strerror(error);
}

void reportLine(const std::string& text) {
    std::string line = "[Koravel] " + text + "\n";
    std::fputs(line.c_str(), stderr);
}

// --- Encoding ------------------------------------------------------------

constexpr const char* kTypeBool = "bool";
constexpr const char* kTypeString = "string";
constexpr const char* kTypeBytes = "bytes";

std::string toBase64(const DefaultsBytes& bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::optional<DefaultsBytes> fromBase64(const std::string& text) {
    DefaultsBytes bytes(text.size() / 4 * 3 + 3);
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

json encodeValue(const DefaultsValue& value) {
    if (const bool* flag = std::get_if<bool>(&value)) {
        return {{"type", kTypeBool}, {"value", *flag}};
    }
    if (const std::string* text = std::get_if<std::string>(&value)) {
        return {{"type", kTypeString}, {"value", *text}};
    }
    return {{"type", kTypeBytes}, {"value", toBase64(std::get<DefaultsBytes>(value))}};
}

std::optional<DefaultsValue> decodeValue(const json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto type = entry.find("type");
    auto value = entry.find("value");
    if (type == entry.end() || value == entry.end() || !type->is_string()) return std::nullopt;
    const std::string& name = type->get_ref<const std::string&>();
    if (name == kTypeBool && value->is_boolean()) return DefaultsValue(value->get<bool>());
    if (name == kTypeString && value->is_string()) return DefaultsValue(value->get<std::string>());
    if (name == kTypeBytes && value->is_string()) {
        if (auto bytes = fromBase64(value->get_ref<const std::string&>())) {
            return DefaultsValue(std::move(*bytes));
        }
    }
    return std::nullopt;
}

// The file's JSON object, or absent (with the reason) when the text is not
// JSON or not an object. Its entries are decoded one by one.
std::optional<json> parseDocument(const std::string& text, std::string& reason) {
    json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) {
        reason = "not valid JSON";
        return std::nullopt;
    }
    if (!document.is_object()) {
        reason = "not a JSON object";
        return std::nullopt;
    }
    return document;
}

// The document's text; absent when a key or string is not valid UTF-8.
std::optional<std::string> dumpDocument(const json& document) {
    try {
        return document.dump(1, '\t') + "\n";
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// --- Files ---------------------------------------------------------------

enum class ReadResult { read, missing, failed };

ReadResult readFile(const fs::path& path, std::string& text, std::string& reason) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // No file, or no folder (a missing one or a file in its place).
        if (errno == ENOENT || errno == ENOTDIR) return ReadResult::missing;
        reason = errnoText(errno);
        return ReadResult::failed;
    }
    std::array<char, 65536> buffer;
    for (;;) {
        ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            reason = errnoText(errno);
            return ReadResult::failed;
        }
        if (count == 0) return ReadResult::read;
        text.append(buffer.data(), static_cast<size_t>(count));
    }
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        done += static_cast<size_t>(count);
    }
    return true;
}

// Renames `from` to `to` inside the folder unless `to` exists. EEXIST when it does.
int renameNoReplace(int folder, const char* from, const char* to) {
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    // A file system without RENAME_NOREPLACE: link() also refuses to replace.
    if (::linkat(folder, from, folder, to, 0) != 0) return errno;
    ::unlinkat(folder, from, 0);
    return 0;
}

// Holds an exclusive flock on the lock file beside the settings file, so that
// the re-read, change and rename of one write never interleave with another
// process's.
UniqueFd lockFolder(int folder, std::string& reason) {
    UniqueFd lock(::openat(folder, JsonDefaultsStore::kLockName,
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock) {
        reason = errnoText(errno);
        return lock;
    }
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        reason = errnoText(errno);
        lock.reset();
        break;
    }
    return lock;
}

// Where a write of `file` lands: the file itself, or the end of the chain of
// symbolic links in its place, so that replacing it keeps the links.
fs::path writeTarget(const fs::path& file) {
    fs::path path = file;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) break;
        fs::path next = fs::read_symlink(path, error);
        if (error) break;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path.lexically_normal();
}

constexpr std::string_view kTemporaryPrefix = ".defaults.json.tmp-";

std::string utcStamp(std::chrono::system_clock::time_point time) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y%m%dT%H%M%SZ", &parts);
    return text.data();
}

std::string randomSuffix() {
    std::array<unsigned char, 8> random{};
    randombytes_buf(random.data(), random.size());
    std::array<char, 2 * 8 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
    return hex.data();
}

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

JsonDefaultsStore::JsonDefaultsStore() : JsonDefaultsStore(userFolder()) {}

JsonDefaultsStore::JsonDefaultsStore(fs::path folder, Clock clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {
    // The temporary names are random; libsodium must be ready for that.
    if (sodium_init() < 0) {
        writable_ = false;
        reportLine("libsodium cannot start; settings will not be saved");
    }
    if (folder_.empty()) {
        writable_ = false;
        reportLine("no home folder is known; settings will not be saved");
        return;
    }
    file_ = folder_ / kFileName;
    openLocked();
}

JsonDefaultsStore::JsonDefaultsStore(fs::path folder, ReadOnlyTag)
    : folder_(std::move(folder)), clock_(std::chrono::system_clock::now) {
    readOnly_ = true;
    writable_ = false;
    if (folder_.empty()) return;
    file_ = folder_ / kFileName;
    load();
}

std::unique_ptr<JsonDefaultsStore> JsonDefaultsStore::openReadOnly(fs::path folder) {
    return std::unique_ptr<JsonDefaultsStore>(
        new JsonDefaultsStore(std::move(folder), ReadOnlyTag{}));
}

fs::path JsonDefaultsStore::userFolder() {
    if (const char* config = environment("XDG_CONFIG_HOME"); config != nullptr) {
        fs::path path(config);
        if (path.is_absolute()) return path / "koravel";
    }
    const char* home = environment("HOME");
    std::string fromDatabase;
    if (home == nullptr) {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
            fromDatabase = found->pw_dir;
            home = fromDatabase.c_str();
        }
    }
    if (home == nullptr) return {};
    return fs::path(home) / ".config" / "koravel";
}

void JsonDefaultsStore::openLocked() {
    // Under the lock no write is under way, so every temporary file is a
    // crashed write's and an unusable file is not one being replaced.
    UniqueFd folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string reason;
    UniqueFd lock = folder ? lockFolder(folder.get(), reason) : UniqueFd();
    load();
    if (lock && writable_) removeStaleTemporaryFiles();
}

void JsonDefaultsStore::load() {
    std::string text;
    std::string reason;
    switch (readFile(file_, text, reason)) {
        case ReadResult::missing:
            return;
        case ReadResult::failed:
            setAside("cannot be read: " + reason);
            return;
        case ReadResult::read:
            break;
    }
    std::optional<json> document = parseDocument(text, reason);
    if (!document) {
        setAside("cannot be decoded: " + reason);
        return;
    }
    std::string skipped;
    for (const auto& [key, entry] : document->items()) {
        if (std::optional<DefaultsValue> value = decodeValue(entry)) {
            values_.emplace(key, std::move(*value));
        } else {
            skipped += (skipped.empty() ? "\"" : ", \"") + key + "\"";
        }
    }
    if (!skipped.empty()) {
        reportLine("the settings file " + file_.string() +
                   " has values this version cannot read (" + skipped +
                   "); they are kept as they are");
    }
}

void JsonDefaultsStore::removeStaleTemporaryFiles() {
    const fs::path folder = writeTarget(file_).parent_path();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kTemporaryPrefix) && !entry.is_directory(error)) {
            fs::remove(entry.path(), error);
        }
    }
}

bool JsonDefaultsStore::setAside(const std::string& reason) {
    const std::string subject = "the settings file " + file_.string() + " " + reason;
    unusable_ = true;
    if (readOnly_) {
        reportLine(subject + "; it is left as it is and the settings read as empty");
        return false;
    }
    UniqueFd folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int error = folder ? EEXIST : errno;
    const std::string base = std::string(kFileName) + ".corrupt-" + utcStamp(clock_());
    for (int attempt = 1; folder && error == EEXIST && attempt <= kAsideAttempts; ++attempt) {
        std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        error = renameNoReplace(folder.get(), kFileName, name.c_str());
        if (error == 0) {
            ::fsync(folder.get());
            movedAside_ = folder_ / name;
        }
    }
    if (movedAside_) {
        reportLine(subject + "; it was moved to " + movedAside_->string() +
                   " and the settings start empty");
        return true;
    }
    writable_ = false;
    reportLine(subject + " and cannot be moved aside (" + errnoText(error) +
               "); the settings start empty and will not be saved");
    return false;
}

std::optional<DefaultsValue> JsonDefaultsStore::value(std::string_view key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

bool JsonDefaultsStore::set(std::string_view key, const DefaultsValue& value) {
    return commit(std::string(key), &value);
}

bool JsonDefaultsStore::remove(std::string_view key) {
    if (!values_.contains(key)) return true;
    return commit(std::string(key), nullptr);
}

bool JsonDefaultsStore::commit(const std::string& key, const DefaultsValue* value) {
    auto fail = [this](const std::string& why) {
        reportLine("could not save the settings to " + file_.string() + ": " + why);
        return false;
    };
    if (readOnly_) return fail("the store is open for reading only");
    if (!writable_) return fail("the existing file is kept as it is");
    const json entry = value ? encodeValue(*value) : json();
    if (value && !dumpDocument(json::object({{key, entry}}))) {
        return fail("a key or text is not valid UTF-8");
    }

    std::error_code creating;
    if (fs::create_directories(folder_, creating)) {
        fs::permissions(folder_, fs::perms::owner_all, creating);
    }
    UniqueFd folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return fail(errnoText(errno));
    std::string reason;
    UniqueFd lock = lockFolder(folder.get(), reason);
    if (!lock) return fail("cannot lock " + (folder_ / kLockName).string() + ": " + reason);

    // What other processes wrote since this store read the file stays.
    const fs::path target = writeTarget(file_);
    json document = json::object();
    std::string text;
    switch (readFile(target, text, reason)) {
        case ReadResult::missing:
            break;
        case ReadResult::failed:
            return fail(reason);
        case ReadResult::read:
            if (std::optional<json> current = parseDocument(text, reason)) {
                document = std::move(*current);
            } else if (!setAside("cannot be decoded: " + reason)) {
                return fail("the existing file is kept as it is");
            } else {
                for (const auto& [name, known] : values_)
                    document[name] = encodeValue(known);
            }
            break;
    }
    if (value) {
        document[key] = entry;
    } else {
        document.erase(key);
    }
    std::optional<std::string> next = dumpDocument(document);
    if (!next) return fail("a key or text is not valid UTF-8");

    const fs::path targetFolderPath = target.parent_path();
    UniqueFd targetFolder(::open(targetFolderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!targetFolder) return fail(errnoText(errno));
    const std::string targetName = target.filename().string();
    std::string temporary;
    UniqueFd out;
    for (int attempt = 0; !out && attempt < kTemporaryAttempts; ++attempt) {
        temporary = std::string(kTemporaryPrefix) + randomSuffix();
        out.reset(::openat(targetFolder.get(), temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!out && errno != EEXIST) break;
    }
    if (!out) return fail(errnoText(errno));

    if (!writeAll(out.get(), *next) || ::fsync(out.get()) != 0 || !out.close() ||
        ::renameat(targetFolder.get(), temporary.c_str(), targetFolder.get(), targetName.c_str()) !=
            0) {
        int error = errno;
        ::unlinkat(targetFolder.get(), temporary.c_str(), 0);
        return fail(errnoText(error));
    }
    // The new content is in place; without the folder sync only its
    // durability across a power loss is uncertain, so the write stands.
    if (::fsync(targetFolder.get()) != 0) {
        reportLine("could not sync the folder " + targetFolderPath.string() + ": " +
                   errnoText(errno));
    }
    if (value) {
        values_.insert_or_assign(key, *value);
    } else {
        values_.erase(key);
    }
    return true;
}

}  // namespace koravel
