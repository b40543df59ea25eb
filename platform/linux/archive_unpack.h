#pragma once

// Unpacking a zip archive held in memory into the folder `root` (a directory
// descriptor), with the rules of Directory::unpack.
//
// unpackArchive reads it with libarchive in this process (koravel_archive);
// the long-running program does not link it and unpacks with
// helperArchiveReader, which runs koravel-unpack, so that libarchive and the
// compression and XML libraries it brings are never mapped there.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace koravel {

using ArchiveReader = std::function<void(int root, const Bytes&, const UnpackLimits&)>;

// In this process, with libarchive. Throws ArchiveRejected and FileError.
void unpackArchive(int root, const Bytes& archive, const UnpackLimits& limits);

// With the program at `helper` (koravel-unpack), which gets the archive on its
// standard input and the folder as descriptor 3. Throws what unpackArchive
// throws, and FileError when the helper cannot run or gives no verdict.
ArchiveReader helperArchiveReader(std::string helper);

// The update installer's reader: the koravel-unpack of the bundle it replaces
// (the installer's argument 3), which stays in place until the swap; the
// installer itself runs from a copy in the work folder. None when the
// arguments name no bundle.
ArchiveReader installerArchiveReader(const std::vector<std::string>& installerArguments);

// What koravel-unpack and helperArchiveReader say to each other.
namespace unpackhelper {
inline constexpr int kFolderDescriptor = 3;
// The command line after the program's name.
std::vector<std::string> arguments(const UnpackLimits& limits);
// The limits from that command line; absent when it is not one.
std::optional<UnpackLimits> limits(const std::vector<std::string>& arguments);
// Exit status 0 is success; on failure the helper writes "rejected\n" or
// "error ERRNO\n" and the message to its standard error and exits 1.
std::string verdict(const std::exception& failure);
// Throws what `verdict` describes (FileError when it is not one).
[[noreturn]] void rethrow(const std::string& verdict);
}  // namespace unpackhelper

}  // namespace koravel
