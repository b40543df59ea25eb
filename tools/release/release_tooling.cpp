#include "tools/release/release_tooling.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "main/updater/bundle_info.h"
#include "main/updater/bundle_manifest.h"
#include "main/updater/crypto.h"
#include "platform/linux/posix_files.h"

namespace koravel::release {

namespace {

constexpr std::int64_t kMaxBundleFile = 256LL * 1024 * 1024;

Bytes secretKeyBytes(const std::string& secretKey) {
    auto bytes = updatecrypto::base64Decode(secretKey);
    if (!bytes || bytes->size() != crypto_sign_SECRETKEYBYTES) {
        throw std::runtime_error("not an Ed25519 secret key");
    }
    return *bytes;
}

struct WriteArchiveFree {
    void operator()(archive* handle) const { archive_write_free(handle); }
};
struct EntryFree {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

void check(archive* handle, int status) {
    if (status < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(handle));
}

}  // namespace

KeyPair generateKeyPair() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    Bytes publicKey(crypto_sign_PUBLICKEYBYTES);
    Bytes secretKey(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(publicKey.data(), secretKey.data());
    KeyPair pair{updatecrypto::base64Encode(publicKey), updatecrypto::base64Encode(secretKey)};
    sodium_memzero(secretKey.data(), secretKey.size());
    return pair;
}

std::string publicKeyOf(const std::string& secretKey) {
    Bytes secret = secretKeyBytes(secretKey);
    Bytes publicKey(crypto_sign_PUBLICKEYBYTES);
    crypto_sign_ed25519_sk_to_pk(publicKey.data(), secret.data());
    return updatecrypto::base64Encode(publicKey);
}

Bytes sign(const Bytes& message, const std::string& secretKey) {
    Bytes secret = secretKeyBytes(secretKey);
    Bytes signature(crypto_sign_BYTES);
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret.data());
    sodium_memzero(secret.data(), secret.size());
    return signature;
}

void signBundle(const std::string& bundlePath, const std::string& secretKey) {
    PosixFileSystem files;
    auto parent = files.openDirectory(bundlelayout::parentPath(bundlePath));
    std::string name = bundlelayout::lastComponent(bundlePath);
    std::string folder = name + "/Contents/CodeSignature";
    if (!parent->contains(folder)) parent->createDirectory(folder, 0755);
    parent->removeTree(name + "/" + std::string(bundlelayout::kManifestPath));
    parent->removeTree(name + "/" + std::string(bundlelayout::kSignaturePath));
    Bytes manifest = bundlemanifest::encode(bundlemanifest::listBundle(*parent, name));
    std::string signature =
        updatecrypto::base64Encode(sign(bundlemanifest::signedBytes(manifest), secretKey));
    parent->writeFile(name + "/" + std::string(bundlelayout::kManifestPath), manifest, 0644);
    parent->writeFile(name + "/" + std::string(bundlelayout::kSignaturePath),
                      Bytes(signature.begin(), signature.end()), 0644);
}

Bytes writeZip(const std::vector<ZipEntry>& entries) {
    std::unique_ptr<archive, WriteArchiveFree> writer(archive_write_new());
    check(writer.get(), archive_write_set_format_zip(writer.get()));
    // Room for the largest release plus headers; the writer fails beyond it.
    std::size_t capacity = 64;
    for (const auto& entry : entries)
        capacity += entry.content.size() + entry.path.size() + 512;
    capacity = capacity * 2 + 4096;
    Bytes buffer(capacity);
    std::size_t used = 0;
    check(writer.get(),
          archive_write_open_memory(writer.get(), buffer.data(), buffer.size(), &used));
    for (const auto& item : entries) {
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), item.path.c_str());
        switch (item.kind) {
            case ZipEntry::Kind::file:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.content.size()));
                break;
            case ZipEntry::Kind::directory:
                archive_entry_set_filetype(entry.get(), AE_IFDIR);
                break;
            case ZipEntry::Kind::symlink:
                archive_entry_set_filetype(entry.get(), AE_IFLNK);
                archive_entry_set_symlink(entry.get(), item.linkTarget.c_str());
                break;
            case ZipEntry::Kind::hardlink:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_hardlink(entry.get(), item.linkTarget.c_str());
                break;
        }
        archive_entry_set_perm(entry.get(), item.mode);
        archive_entry_set_mtime(entry.get(), 0, 0);
        check(writer.get(), archive_write_header(writer.get(), entry.get()));
        if (item.kind == ZipEntry::Kind::file && !item.content.empty()) {
            if (archive_write_data(writer.get(), item.content.data(), item.content.size()) < 0) {
                throw std::runtime_error(archive_error_string(writer.get()));
            }
        }
    }
    check(writer.get(), archive_write_close(writer.get()));
    buffer.resize(used);
    return buffer;
}

std::vector<ZipEntry> bundleEntries(const std::string& bundlePath) {
    PosixFileSystem files;
    auto parent = files.openDirectory(bundlelayout::parentPath(bundlePath));
    std::string name = bundlelayout::lastComponent(bundlePath);
    auto root = files.openDirectory(bundlePath);
    struct stat info;
    if (::stat(bundlePath.c_str(), &info) != 0) throw std::runtime_error("no bundle");
    std::vector<ZipEntry> entries;
    entries.push_back({name + "/", ZipEntry::Kind::directory, info.st_mode & 07777u, {}, {}});
    for (const auto& entry : parent->listTree(name)) {
        ZipEntry item;
        item.path = name + "/" + entry.path;
        item.mode = entry.mode;
        if (entry.kind == TreeEntry::Kind::directory) {
            item.kind = ZipEntry::Kind::directory;
            item.path += "/";
        } else if (entry.kind == TreeEntry::Kind::file) {
            item.content = root->readFile(entry.path, kMaxBundleFile);
        } else {
            throw std::runtime_error("bundle holds a link or special file: " + entry.path);
        }
        entries.push_back(std::move(item));
    }
    return entries;
}

Bytes zipBundle(const std::string& bundlePath) {
    return writeZip(bundleEntries(bundlePath));
}

Package packageOf(const Bytes& archive) {
    return {static_cast<std::int64_t>(archive.size()), updatecrypto::sha256Hex(archive)};
}

Bytes payload(const std::string& version, const Package& mac, const Package& windows,
              std::int64_t schema) {
    nlohmann::json document{
        {"schema", schema},
        {"version", version},
        {"mac", {{"bytes", mac.bytes}, {"sha256", mac.sha256}}},
        {"windows", {{"bytes", windows.bytes}, {"sha256", windows.sha256}}},
    };
    std::string text = document.dump();
    return Bytes(text.begin(), text.end());
}

Bytes feed(const Bytes& payloadBytes, const std::string& secretKey) {
    nlohmann::json document{
        {"payload", updatecrypto::base64Encode(payloadBytes)},
        {"signature", updatecrypto::base64Encode(sign(payloadBytes, secretKey))},
    };
    std::string text = document.dump();
    return Bytes(text.begin(), text.end());
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes, unsigned mode) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd) throw std::runtime_error("cannot write " + path);
    if (::write(fd.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("cannot write " + path);
    }
    ::fchmod(fd.get(), mode);
}

}  // namespace koravel::release
