// koravel-unpack: unpacks one zip archive for helperArchiveReader
// (platform/linux/archive_unpack.h).
//
//   koravel-unpack MAX_ENTRIES MAX_TOTAL_BYTES TOP_LEVEL  <ARCHIVE  3<FOLDER
//
// Reads the archive from standard input and unpacks it into the folder open
// as descriptor 3. Exits 0 when done; otherwise writes its verdict to standard
// error and exits 1, or 2 on a wrong command line.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/linux/archive_unpack.h"

namespace {

koravel::Bytes readAll(int fd) {
    koravel::Bytes out;
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw koravel::FileError("read the archive", errno);
        if (got == 0) return out;
        out.insert(out.end(), buffer, buffer + got);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<koravel::UnpackLimits> limits =
        koravel::unpackhelper::limits(std::vector<std::string>(argv + 1, argv + argc));
    if (!limits) {
        std::fputs("usage: koravel-unpack MAX_ENTRIES MAX_TOTAL_BYTES TOP_LEVEL\n", stderr);
        return 2;
    }
    try {
        koravel::unpackArchive(koravel::unpackhelper::kFolderDescriptor, readAll(STDIN_FILENO),
                               *limits);
        return 0;
    } catch (const std::exception& failure) {
        const std::string verdict = koravel::unpackhelper::verdict(failure);
        std::fwrite(verdict.data(), 1, verdict.size(), stderr);
        return 1;
    }
}
