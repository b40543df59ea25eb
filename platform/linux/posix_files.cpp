#include "platform/linux/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace koravel {

namespace posixfiles {

void fail(const std::string& call, const std::string& path) {
    int error = errno;
    throw FileError(call + " " + path + ": " + std::strerror(error), error);
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    if (path.empty() || path.front() == '/') {
        throw FileError("invalid relative path: " + path, EINVAL);
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string part =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") {
            throw FileError("invalid relative path: " + path, EINVAL);
        }
        parts.push_back(std::move(part));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

Fd openFolderAt(int parent, const std::string& name) {
    Fd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) fail("open", name);
    return fd;
}

Fd openParent(int root, const std::vector<std::string>& parts) {
    Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!current) fail("dup", ".");
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        current = openFolderAt(current.get(), parts[i]);
    }
    return current;
}

}  // namespace posixfiles

namespace {

using posixfiles::fail;

void writeAll(int fd, const std::uint8_t* data, std::size_t size, const std::string& name) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("write", name);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Reads an open file to its end, handing each chunk to take(data, size).
template <typename Take>
void readChunks(int fd, const std::string& name, Take&& take) {
    std::vector<std::uint8_t> buffer(64 * 1024);
    while (true) {
        ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            fail("read", name);
        }
        if (count == 0) break;
        take(buffer.data(), static_cast<std::size_t>(count));
    }
}

void removeEntry(int parent, const std::string& name) noexcept;

// Removes everything inside an open folder; never follows links.
void removeContents(int folder) noexcept {
    int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    for (const auto& name : names)
        removeEntry(folder, name);
}

void removeEntry(int parent, const std::string& name) noexcept {
    struct stat info;
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISDIR(info.st_mode)) {
        int child = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) {
            removeContents(child);
            ::close(child);
        }
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    } else {
        ::unlinkat(parent, name.c_str(), 0);
    }
}

std::string hashFile(int fd, const std::string& name) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    readChunks(fd, name, [&](const std::uint8_t* data, std::size_t size) {
        crypto_hash_sha256_update(&state, data, static_cast<unsigned long long>(size));
    });
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

void listInto(int folder, const std::string& prefix, std::vector<TreeEntry>& out) {
    int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) fail("dup", prefix);
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        fail("opendir", prefix);
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    for (const auto& name : names) {
        std::string path = prefix.empty() ? name : prefix + "/" + name;
        struct stat info;
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) fail("stat", path);
        TreeEntry entry;
        entry.path = path;
        entry.mode = info.st_mode & 07777;
        if (S_ISDIR(info.st_mode)) {
            entry.kind = TreeEntry::Kind::directory;
            out.push_back(entry);
            Fd child = posixfiles::openFolderAt(folder, name);
            listInto(child.get(), path, out);
        } else if (S_ISREG(info.st_mode)) {
            Fd file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (!file) fail("open", path);
            struct stat opened;
            if (::fstat(file.get(), &opened) != 0) fail("stat", path);
            if (opened.st_ino != info.st_ino || opened.st_dev != info.st_dev) {
                throw FileError("changed while listed: " + path, EAGAIN);
            }
            entry.kind = TreeEntry::Kind::file;
            entry.size = opened.st_size;
            entry.sha256 = hashFile(file.get(), path);
            out.push_back(entry);
        } else {
            entry.kind = TreeEntry::Kind::other;
            out.push_back(entry);
        }
    }
}

class PosixDirectory : public Directory {
  public:
    PosixDirectory(Fd fd, std::string path, ArchiveReader reader)
        : fd_(std::move(fd)), path_(std::move(path)), reader_(std::move(reader)) {}

    const std::string& path() const override { return path_; }

    void writeFile(const std::string& name, const Bytes& bytes, std::uint32_t mode) override {
        Fd file = create(name);
        writeAll(file.get(), bytes.data(), bytes.size(), name);
        if (::fchmod(file.get(), mode & 0777) != 0) fail("chmod", name);
    }

    void copyFile(const std::string& name, const std::string& sourcePath) override {
        Fd source(::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC));
        if (!source) fail("open", sourcePath);
        struct stat info;
        if (::fstat(source.get(), &info) != 0) fail("stat", sourcePath);
        if (!S_ISREG(info.st_mode)) throw FileError("not a file: " + sourcePath, EINVAL);
        Fd file = create(name);
        readChunks(source.get(), sourcePath, [&](const std::uint8_t* data, std::size_t size) {
            writeAll(file.get(), data, size, name);
        });
        if (::fchmod(file.get(), info.st_mode & 0777) != 0) fail("chmod", name);
    }

    void createEmptyFile(const std::string& name) override { create(name); }

    bool contains(const std::string& name) override {
        try {
            auto parts = posixfiles::components(name);
            Fd parent = posixfiles::openParent(fd_.get(), parts);
            struct stat info;
            return ::fstatat(parent.get(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        } catch (const FileError&) {
            return false;
        }
    }

    std::optional<std::int64_t> fileSize(const std::string& name) override {
        auto parts = posixfiles::components(name);
        Fd parent = posixfiles::openParent(fd_.get(), parts);
        struct stat info;
        if (::fstatat(parent.get(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            fail("stat", name);
        }
        if (!S_ISREG(info.st_mode)) return std::nullopt;
        return info.st_size;
    }

    std::uint32_t permissions(const std::string& name) override {
        auto parts = posixfiles::components(name);
        Fd parent = posixfiles::openParent(fd_.get(), parts);
        struct stat info;
        if (::fstatat(parent.get(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            fail("stat", name);
        }
        return info.st_mode & 07777;
    }

    Bytes readFile(const std::string& name, std::int64_t limit) override {
        auto parts = posixfiles::components(name);
        Fd parent = posixfiles::openParent(fd_.get(), parts);
        Fd file(::openat(parent.get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!file) fail("open", name);
        struct stat info;
        if (::fstat(file.get(), &info) != 0) fail("stat", name);
        if (!S_ISREG(info.st_mode)) throw FileError("not a file: " + name, EINVAL);
        Bytes out;
        readChunks(file.get(), name, [&](const std::uint8_t* data, std::size_t size) {
            if (static_cast<std::int64_t>(out.size()) + static_cast<std::int64_t>(size) > limit) {
                throw FileError("too large: " + name, EFBIG);
            }
            out.insert(out.end(), data, data + size);
        });
        return out;
    }

    void createDirectory(const std::string& name, std::uint32_t mode) override {
        auto parts = posixfiles::components(name);
        Fd parent = posixfiles::openParent(fd_.get(), parts);
        if (::mkdirat(parent.get(), parts.back().c_str(), mode & 0777) != 0) fail("mkdir", name);
    }

    void unpack(const Bytes& archive, const UnpackLimits& limits) override;

    std::vector<TreeEntry> listTree(const std::string& name) override {
        auto parts = posixfiles::components(name);
        Fd parent = posixfiles::openParent(fd_.get(), parts);
        Fd folder = posixfiles::openFolderAt(parent.get(), parts.back());
        std::vector<TreeEntry> out;
        listInto(folder.get(), "", out);
        std::sort(out.begin(), out.end(),
                  [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
        return out;
    }

    void exchange(const std::string& first, const std::string& second) override {
        auto a = posixfiles::components(first);
        auto b = posixfiles::components(second);
        Fd parentA = posixfiles::openParent(fd_.get(), a);
        Fd parentB = posixfiles::openParent(fd_.get(), b);
        if (::renameat2(parentA.get(), a.back().c_str(), parentB.get(), b.back().c_str(),
                        RENAME_EXCHANGE) != 0) {
            fail("exchange", first + " " + second);
        }
    }

    void removeTree(const std::string& name) noexcept override {
        try {
            auto parts = posixfiles::components(name);
            Fd parent = posixfiles::openParent(fd_.get(), parts);
            removeEntry(parent.get(), parts.back());
        } catch (const FileError&) {
        }
    }

  private:
    Fd create(const std::string& name) {
        auto parts = posixfiles::components(name);
        Fd parent = posixfiles::openParent(fd_.get(), parts);
        Fd file(::openat(parent.get(), parts.back().c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file) fail("create", name);
        return file;
    }

    Fd fd_;
    std::string path_;
    ArchiveReader reader_;
};

std::pair<std::string, std::string> splitAbsolute(const std::string& path) {
    if (path.empty() || path.front() != '/') throw FileError("not absolute: " + path, EINVAL);
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    auto slash = trimmed.rfind('/');
    std::string parent = slash == 0 ? "/" : trimmed.substr(0, slash);
    std::string name = trimmed.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        throw FileError("invalid path: " + path, EINVAL);
    }
    return {parent, name};
}

}  // namespace

void PosixDirectory::unpack(const Bytes& archive, const UnpackLimits& limits) {
    if (!reader_) throw FileError("no archive reader to unpack with", ENOSYS);
    reader_(fd_.get(), archive, limits);
}

std::optional<std::string> PosixFileSystem::resolvePath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string out = resolved;
    std::free(resolved);
    return out;
}

std::unique_ptr<Directory> PosixFileSystem::openDirectory(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) fail("open", path);
    return std::make_unique<PosixDirectory>(std::move(fd), path, reader_);
}

std::unique_ptr<Directory> PosixFileSystem::createPrivateDirectory(const std::string& path) {
    auto [parentPath, name] = splitAbsolute(path);
    Fd parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) fail("open", parentPath);
    if (::mkdirat(parent.get(), name.c_str(), 0700) != 0) fail("mkdir", path);
    struct stat before;
    if (::fstatat(parent.get(), name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        fail("stat", path);
    }
    Fd fd(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) fail("open", path);
    struct stat opened;
    if (::fstat(fd.get(), &opened) != 0) fail("stat", path);
    // A umask may have cleared bits of 0700; set it exactly on what we opened.
    if (::fchmod(fd.get(), 0700) != 0) fail("chmod", path);
    if (::fstat(fd.get(), &opened) != 0) fail("stat", path);
    bool ours = S_ISDIR(before.st_mode) && S_ISDIR(opened.st_mode) &&
                before.st_ino == opened.st_ino && before.st_dev == opened.st_dev &&
                opened.st_uid == ::geteuid() && (opened.st_mode & 07777) == 0700;
    if (!ours) throw FileError("not the folder that was created: " + path, EEXIST);
    return std::make_unique<PosixDirectory>(std::move(fd), path, reader_);
}

void PosixFileSystem::removeTree(const std::string& path) noexcept {
    try {
        auto [parentPath, name] = splitAbsolute(path);
        Fd parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (parent) removeEntry(parent.get(), name);
    } catch (const FileError&) {
    }
}

}  // namespace koravel
