#include "platform/linux/json_defaults_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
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

// The file's text; absent when a key or string is not valid UTF-8.
std::optional<std::string> encode(const JsonDefaultsStore::Values& values) {
    json document = json::object();
    for (const auto& [key, value] : values)
        document[key] = encodeValue(value);
    try {
        return document.dump(1, '\t') + "\n";
    } catch (const json::exception&) {
        return std::nullopt;
    }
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

// All values of the file, or absent when any part of it does not decode (a
// partial reading would lose the rest at the next write).
std::optional<JsonDefaultsStore::Values> decode(const std::string& text, std::string& reason) {
    json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) {
        reason = "not valid JSON";
        return std::nullopt;
    }
    if (!document.is_object()) {
        reason = "not a JSON object";
        return std::nullopt;
    }
    JsonDefaultsStore::Values values;
    for (const auto& [key, entry] : document.items()) {
        std::optional<DefaultsValue> value = decodeValue(entry);
        if (!value) {
            reason = "the value of \"" + key + "\" is malformed";
            return std::nullopt;
        }
        values.emplace(key, std::move(*value));
    }
    return values;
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
    load();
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
    std::optional<Values> values = decode(text, reason);
    if (!values) {
        setAside("cannot be decoded: " + reason);
        return;
    }
    values_ = std::move(*values);
}

void JsonDefaultsStore::setAside(const std::string& reason) {
    const std::string subject = "the settings file " + file_.string() + " " + reason;
    unusable_ = true;
    if (readOnly_) {
        reportLine(subject + "; it is left as it is and the settings read as empty");
        return;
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
        return;
    }
    writable_ = false;
    reportLine(subject + " and cannot be moved aside (" + errnoText(error) +
               "); the settings start empty and will not be saved");
}

std::optional<DefaultsValue> JsonDefaultsStore::value(std::string_view key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

bool JsonDefaultsStore::set(std::string_view key, const DefaultsValue& value) {
    Values next = values_;
    next.insert_or_assign(std::string(key), value);
    return commit(std::move(next));
}

bool JsonDefaultsStore::remove(std::string_view key) {
    auto found = values_.find(key);
    if (found == values_.end()) return true;
    Values next = values_;
    next.erase(std::string(key));
    return commit(std::move(next));
}

bool JsonDefaultsStore::commit(Values next) {
    auto fail = [this](const std::string& why) {
        reportLine("could not save the settings to " + file_.string() + ": " + why);
        return false;
    };
    if (readOnly_) return fail("the store is open for reading only");
    if (!writable_) return fail("the existing file is kept as it is");
    std::optional<std::string> text = encode(next);
    if (!text) return fail("a key or text is not valid UTF-8");

    std::error_code creating;
    if (fs::create_directories(folder_, creating)) {
        fs::permissions(folder_, fs::perms::owner_all, creating);
    }
    UniqueFd folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return fail(errnoText(errno));

    std::string temporary;
    UniqueFd out;
    for (int attempt = 0; !out && attempt < kTemporaryAttempts; ++attempt) {
        temporary = std::string(".") + kFileName + ".tmp-" + randomSuffix();
        out.reset(::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           0600));
        if (!out && errno != EEXIST) break;
    }
    if (!out) return fail(errnoText(errno));

    if (!writeAll(out.get(), *text) || ::fsync(out.get()) != 0 || !out.close() ||
        ::renameat(folder.get(), temporary.c_str(), folder.get(), kFileName) != 0) {
        int error = errno;
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return fail(errnoText(error));
    }
    // The new content is in place; without the folder sync only its
    // durability across a power loss is uncertain, so the write stands.
    if (::fsync(folder.get()) != 0) {
        reportLine("could not sync the folder " + folder_.string() + ": " + errnoText(errno));
    }
    values_ = std::move(next);
    return true;
}

}  // namespace koravel
