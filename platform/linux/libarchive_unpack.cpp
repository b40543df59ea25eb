// Reading zip archives with libarchive and writing their entries through
// directory descriptors. libarchive's own disk writer works by path; writing
// here with openat/O_NOFOLLOW/O_EXCL keeps every entry inside the destination
// even if someone swaps a folder for a link while we unpack.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/files.h"
#include "platform/linux/archive_unpack.h"
#include "platform/linux/posix_files.h"

namespace koravel {

namespace {

struct ReadArchiveFree {
    void operator()(archive* handle) const { archive_read_free(handle); }
};

[[noreturn]] void reject(const std::string& why) {
    throw ArchiveRejected(why);
}

std::vector<std::string> entryComponents(std::string path, bool directory) {
    if (directory && !path.empty() && path.back() == '/') path.pop_back();
    if (path.empty() || path.front() == '/') reject("absolute or empty path: " + path);
    if (path.find('\\') != std::string::npos) reject("backslash in path: " + path);
    try {
        return posixfiles::components(path);
    } catch (const FileError&) {
        reject("path leaves the destination: " + path);
    }
}

// Opens (creating when missing) every folder above the last component.
Fd openCreatingParents(int root, const std::vector<std::string>& parts) {
    Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!current) posixfiles::fail("dup", ".");
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (::mkdirat(current.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
            posixfiles::fail("mkdir", parts[i]);
        }
        current = posixfiles::openFolderAt(current.get(), parts[i]);
    }
    return current;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts)
        out += (out.empty() ? "" : "/") + part;
    return out;
}

}  // namespace

void unpackArchive(int root, const Bytes& bytes, const UnpackLimits& limits) {
    std::unique_ptr<archive, ReadArchiveFree> reader(archive_read_new());
    if (!reader) throw FileError("archive_read_new failed", ENOMEM);
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        reject(std::string("not a zip archive: ") + archive_error_string(reader.get()));
    }

    struct FolderMode {
        std::vector<std::string> parts;
        std::uint32_t mode;
    };
    std::vector<FolderMode> folders;
    std::size_t entries = 0;
    std::int64_t total = 0;
    std::vector<std::uint8_t> buffer(64 * 1024);

    while (true) {
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK) {
            const char* message = archive_error_string(reader.get());
            reject(std::string("corrupt archive: ") + (message ? message : "unknown"));
        }
        if (++entries > limits.maxEntries) reject("too many entries");
        const char* name = archive_entry_pathname(entry);
        if (!name) reject("entry without a name");
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) {
            reject(std::string("link entry: ") + name);
        }
        auto type = archive_entry_filetype(entry);
        if (type != AE_IFDIR && type != AE_IFREG) reject(std::string("special entry: ") + name);
        bool directory = type == AE_IFDIR;
        auto parts = entryComponents(name, directory);
        if (!limits.topLevel.empty() && parts.front() != limits.topLevel) {
            reject(std::string("entry outside ") + limits.topLevel + ": " + name);
        }
        // Permission bits only: set-id and sticky bits are dropped.
        std::uint32_t mode = archive_entry_perm(entry) & 0777;

        Fd parent = openCreatingParents(root, parts);
        const std::string& last = parts.back();
        if (directory) {
            if (::mkdirat(parent.get(), last.c_str(), 0700) != 0) {
                if (errno != EEXIST) posixfiles::fail("mkdir", name);
                posixfiles::openFolderAt(parent.get(), last);  // must be a folder, not a link
            }
            folders.push_back({parts, mode});
            continue;
        }
        Fd file(::openat(parent.get(), last.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file) {
            if (errno == EEXIST) reject(std::string("duplicate entry: ") + name);
            posixfiles::fail("create", name);
        }
        while (true) {
            la_ssize_t count = archive_read_data(reader.get(), buffer.data(), buffer.size());
            if (count < 0) {
                const char* message = archive_error_string(reader.get());
                reject(std::string("corrupt entry ") + name + ": " + (message ? message : ""));
            }
            if (count == 0) break;
            total += count;
            if (total > limits.maxTotalBytes) reject("archive unpacks to too many bytes");
            const std::uint8_t* data = buffer.data();
            std::size_t left = static_cast<std::size_t>(count);
            while (left > 0) {
                ssize_t written = ::write(file.get(), data, left);
                if (written < 0) {
                    if (errno == EINTR) continue;
                    posixfiles::fail("write", name);
                }
                data += written;
                left -= static_cast<std::size_t>(written);
            }
        }
        if (::fchmod(file.get(), mode) != 0) posixfiles::fail("chmod", name);
    }

    // Folder modes last, deepest first, so that a read-only folder does not
    // stop its own entries from being written.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return a.parts.size() > b.parts.size(); });
    for (const auto& folder : folders) {
        Fd parent = posixfiles::openParent(root, folder.parts);
        Fd fd = posixfiles::openFolderAt(parent.get(), folder.parts.back());
        if (::fchmod(fd.get(), folder.mode) != 0) posixfiles::fail("chmod", joined(folder.parts));
    }
}

}  // namespace koravel
