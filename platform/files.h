#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace koravel {

// A file-system call that failed; the description names the call and the
// system's reason, `error()` is the errno value.
class FileError : public std::runtime_error {
  public:
    FileError(const std::string& what, int error) : std::runtime_error(what), error_(error) {}
    int error() const { return error_; }

  private:
    int error_;
};

// An archive whose content is not allowed (a link, a device, a path that
// leaves the destination, too many entries or bytes, a corrupt stream).
class ArchiveRejected : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One entry of a directory tree, as a signed bundle manifest lists it.
struct TreeEntry {
    enum class Kind { directory, file, other };

    std::string path;  // relative, "/"-separated, never "." or ".."
    Kind kind = Kind::other;
    std::uint32_t mode = 0;  // permission bits only (07777)
    std::int64_t size = 0;   // files only; 0 otherwise
    std::string sha256;      // files only: 64 lower-case hexadecimal digits

    friend bool operator==(const TreeEntry&, const TreeEntry&) = default;
};

// Caps on what one archive may unpack to (a zip bomb stops at the cap).
struct UnpackLimits {
    std::size_t maxEntries = 4096;
    std::int64_t maxTotalBytes = 256LL * 1024 * 1024;
    // Every entry must lie under this top-level folder ("" allows any).
    std::string topLevel;
};

// An open directory. Every path given to it is relative ("a/b", no ".", "..",
// empty components or leading "/") and is walked one component at a time
// without following symbolic links, so an entry swapped for a link is refused
// instead of followed. Failures throw FileError unless noted.
class Directory {
  public:
    virtual ~Directory() = default;

    // The path it was opened by.
    virtual const std::string& path() const = 0;

    // Creates a new file (never replaces one) with exactly these bytes.
    virtual void writeFile(const std::string& name, const Bytes& bytes, std::uint32_t mode) = 0;
    // Creates a new file with the content and permission bits of the file at
    // an absolute path (the source is read through a link if it is one).
    virtual void copyFile(const std::string& name, const std::string& sourcePath) = 0;
    // Creates an empty file; fails if any entry of that name exists.
    virtual void createEmptyFile(const std::string& name) = 0;
    // Whether an entry of that name exists (a link counts, it is not followed).
    virtual bool contains(const std::string& name) = 0;
    // The size of a regular file; absent for another kind of entry.
    virtual std::optional<std::int64_t> fileSize(const std::string& name) = 0;
    // The permission bits (07777) of an entry (of a link itself, not followed).
    virtual std::uint32_t permissions(const std::string& name) = 0;
    // The content of a regular file, which must not be longer than `limit`.
    virtual Bytes readFile(const std::string& name, std::int64_t limit) = 0;
    // Creates a folder (parents must exist).
    virtual void createDirectory(const std::string& name, std::uint32_t mode) = 0;

    // Unpacks a zip archive held in memory into this directory. Only regular
    // files and folders are created, never over an existing file; set-id bits
    // are dropped and owners are not restored. Throws ArchiveRejected for
    // content that is not allowed, FileError for a failed write.
    virtual void unpack(const Bytes& archive, const UnpackLimits& limits) = 0;

    // Every entry below `name` (a folder), sorted by path, with file digests.
    // Links and special files are listed with Kind::other and not followed.
    virtual std::vector<TreeEntry> listTree(const std::string& name) = 0;

    // Exchanges two entries of this directory tree in one atomic step; either
    // both have swapped names afterwards or nothing changed.
    virtual void exchange(const std::string& first, const std::string& second) = 0;

    // Removes an entry and everything below it, never following a link out of
    // it. Failures are ignored (it removes what it can).
    virtual void removeTree(const std::string& name) noexcept = 0;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // The path with every symbolic link resolved; absent when it does not exist.
    virtual std::optional<std::string> resolvePath(const std::string& path) = 0;
    // Opens an existing folder (the last component must not be a link).
    virtual std::unique_ptr<Directory> openDirectory(const std::string& path) = 0;
    // Creates a folder only this user can enter (mode 0700, parents must
    // exist, fails if it exists) and checks, before anyone can use it, that
    // what was opened is that folder: a directory owned by us with that mode.
    virtual std::unique_ptr<Directory> createPrivateDirectory(const std::string& path) = 0;
    // Removes a tree by absolute path, never following links; failures ignored.
    virtual void removeTree(const std::string& path) noexcept = 0;
};

}  // namespace koravel
