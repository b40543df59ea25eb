#pragma once

#include "platform/files.h"
#include "platform/linux/archive_unpack.h"
#include "platform/linux/posix_fd.h"

namespace koravel {

// Files through directory descriptors: every relative path is walked with
// O_NOFOLLOW, new files are created with O_EXCL. Archives are unpacked by the
// reader it is given (archive_unpack.h); without one, unpacking fails.
class PosixFileSystem : public FileSystem {
  public:
    explicit PosixFileSystem(ArchiveReader reader = {}) : reader_(std::move(reader)) {}
    // For the directories opened from now on.
    void setArchiveReader(ArchiveReader reader) { reader_ = std::move(reader); }

    std::optional<std::string> resolvePath(const std::string& path) override;
    std::unique_ptr<Directory> openDirectory(const std::string& path) override;
    std::unique_ptr<Directory> createPrivateDirectory(const std::string& path) override;
    void removeTree(const std::string& path) noexcept override;

  private:
    ArchiveReader reader_;
};

// Exposed for the archive reader, which writes through the same walk.
namespace posixfiles {
// Splits a relative path into its components; throws FileError(EINVAL) for
// an absolute path or an empty, "." or ".." component.
std::vector<std::string> components(const std::string& path);
// Opens the folder that holds the last component, walking from `root`.
Fd openParent(int root, const std::vector<std::string>& parts);
// Opens a folder without following a link.
Fd openFolderAt(int parent, const std::string& name);
[[noreturn]] void fail(const std::string& call, const std::string& path);
}  // namespace posixfiles

}  // namespace koravel
