#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/archive_unpack.h"
#include "platform/linux/posix_files.h"
#include "tests/unit/updater/updater_test_support.h"
#include "tools/release/release_tooling.h"

namespace koravel {
namespace {

namespace fs = std::filesystem;
using release::ZipEntry;
using Kind = ZipEntry::Kind;
using testing::bytesOf;
using testing::TemporaryFolder;

struct UnpackCase {
    const char* name;
    std::vector<ZipEntry> entries;
    UnpackLimits limits;
    bool accepted;
};

UnpackLimits limits(std::size_t entries, std::int64_t bytes) {
    UnpackLimits out;
    out.maxEntries = entries;
    out.maxTotalBytes = bytes;
    out.topLevel = "B.app";
    return out;
}

// Each unpacking test runs with libarchive in this process and with
// koravel-unpack, the helper the update installer uses.
struct Reader {
    const char* name;
    ArchiveReader reader;
};

class Unpack : public ::testing::TestWithParam<Reader> {};

INSTANTIATE_TEST_SUITE_P(
    Readers, Unpack,
    ::testing::Values(Reader{"InProcess", unpackArchive},
                      Reader{"Helper", helperArchiveReader(KORAVEL_UNPACK_HELPER)}),
    [](const ::testing::TestParamInfo<Reader>& info) { return std::string(info.param.name); });

TEST_P(Unpack, AllowsOnlyFilesAndFoldersWithinTheCaps) {
    const ZipEntry folder{"B.app/", Kind::directory, 0755, {}, {}};
    const ZipEntry file{"B.app/f", Kind::file, 0644, bytesOf("hello"), {}};
    const std::vector<UnpackCase> cases = {
        {"plain bundle", {folder, file}, limits(10, 100), true},
        {"implied parent folders",
         {{"B.app/a/b/c", Kind::file, 0644, bytesOf("x"), {}}},
         limits(10, 100),
         true},
        {"symbolic link",
         {folder, {"B.app/l", Kind::symlink, 0777, {}, "/etc"}},
         limits(10, 100),
         false},
        {"relative symbolic link",
         {folder, {"B.app/l", Kind::symlink, 0777, {}, "f"}, file},
         limits(10, 100),
         false},
        {"dot-dot",
         {folder, {"B.app/../x", Kind::file, 0644, bytesOf("x"), {}}},
         limits(10, 100),
         false},
        {"absolute",
         {{"/tmp/koravel-absolute", Kind::file, 0644, bytesOf("x"), {}}},
         limits(10, 100),
         false},
        {"outside the top level",
         {folder, {"C.app/f", Kind::file, 0644, bytesOf("x"), {}}},
         limits(10, 100),
         false},
        {"dot component",
         {folder, {"B.app/./f", Kind::file, 0644, bytesOf("x"), {}}},
         limits(10, 100),
         false},
        {"repeated file", {folder, file, file}, limits(10, 100), false},
        {"exactly the byte cap", {folder, file}, limits(10, 5), true},
        {"one byte over the cap", {folder, file}, limits(10, 4), false},
        {"exactly the entry cap", {folder, file}, limits(2, 100), true},
        {"one entry over the cap", {folder, file}, limits(1, 100), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Unpacked one level down, so that an entry escaping the top-level
        // folder, or the target itself, lands in a folder of the test's own.
        TemporaryFolder temp;
        const fs::path target = temp.path() / "target";
        fs::create_directory(target);
        PosixFileSystem files(GetParam().reader);
        auto dir = files.openDirectory(target);
        Bytes archive = release::writeZip(c.entries);
        if (c.accepted) {
            EXPECT_NO_THROW(dir->unpack(archive, c.limits));
        } else {
            EXPECT_THROW(dir->unpack(archive, c.limits), ArchiveRejected);
        }
        EXPECT_FALSE(fs::exists(target / "x"));
        EXPECT_FALSE(fs::exists(temp.path() / "x"));
        EXPECT_FALSE(fs::exists("/tmp/koravel-absolute"));
        for (const auto& entry : fs::recursive_directory_iterator(target)) {
            EXPECT_FALSE(entry.is_symlink()) << entry.path();
        }
    }
}

TEST_P(Unpack, DropsSetIdBitsAndKeepsPermissionBits) {
    TemporaryFolder temp;
    PosixFileSystem files(GetParam().reader);
    auto dir = files.openDirectory(temp.path());
    dir->unpack(release::writeZip({{"B.app/", Kind::directory, 0750, {}, {}},
                                   {"B.app/run", Kind::file, 06755, bytesOf("#!"), {}}}),
                limits(10, 100));
    struct stat info;
    ASSERT_EQ(::stat((temp.path() / "B.app/run").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((temp.path() / "B.app").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
}

TEST_P(Unpack, RefusesAnArchiveThatIsNotZip) {
    TemporaryFolder temp;
    PosixFileSystem files(GetParam().reader);
    auto dir = files.openDirectory(temp.path());
    EXPECT_THROW(dir->unpack(bytesOf("PK\x03\x04 not really"), limits(10, 100)), ArchiveRejected);
}

TEST_P(Unpack, DoesNotWriteThroughAFolderSwappedForALink) {
    TemporaryFolder temp;
    fs::create_directory(temp.path() / "outside");
    fs::create_directory(temp.path() / "dest");
    fs::create_directory_symlink(temp.path() / "outside", temp.path() / "dest" / "B.app");
    PosixFileSystem files(GetParam().reader);
    auto dir = files.openDirectory(temp.path() / "dest");
    EXPECT_ANY_THROW(dir->unpack(
        release::writeZip({{"B.app/f", Kind::file, 0644, bytesOf("x"), {}}}), limits(10, 100)));
    EXPECT_TRUE(fs::is_empty(temp.path() / "outside"));
}

// The helper's verdict carries the kind of failure and its error number, and
// a helper that cannot run or says nothing is a file error.
TEST(UnpackHelper, VerdictsAndFailures) {
    using unpackhelper::rethrow;
    using unpackhelper::verdict;
    EXPECT_THROW(rethrow(verdict(ArchiveRejected("link entry: B.app/l"))), ArchiveRejected);
    try {
        rethrow(verdict(FileError("write: B.app/f", ENOSPC)));
        ADD_FAILURE() << "no exception";
    } catch (const FileError& error) {
        EXPECT_EQ(error.error(), ENOSPC);
        EXPECT_STREQ(error.what(), "write: B.app/f");
    }
    EXPECT_THROW(rethrow(""), FileError);

    TemporaryFolder temp;
    PosixFileSystem missing(helperArchiveReader("/nonexistent/koravel-unpack"));
    EXPECT_THROW(missing.openDirectory(temp.path())
                     ->unpack(release::writeZip({{"B.app/f", Kind::file, 0644, bytesOf("x"), {}}}),
                              limits(10, 100)),
                 FileError);
    PosixFileSystem none;
    EXPECT_THROW(none.openDirectory(temp.path())->unpack({}, limits(10, 100)), FileError);
}

TEST(UnpackHelper, CommandLine) {
    const UnpackLimits given = limits(12, 3456);
    const std::optional<UnpackLimits> read = unpackhelper::limits(unpackhelper::arguments(given));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->maxEntries, 12u);
    EXPECT_EQ(read->maxTotalBytes, 3456);
    EXPECT_EQ(read->topLevel, "B.app");
    const std::vector<std::vector<std::string>> wrong = {{"12", "3456"},
                                                         {"-1", "3456", "B.app"},
                                                         {"12", "-5", ""},
                                                         {"12x", "3456", ""},
                                                         {"", "3456", ""}};
    for (const auto& words : wrong)
        EXPECT_FALSE(unpackhelper::limits(words)) << words[0] << " " << words[1];
}

TEST(Directory, RemovalNeverFollowsALinkOutOfTheTree) {
    TemporaryFolder temp;
    fs::create_directories(temp.path() / "keep");
    std::ofstream(temp.path() / "keep" / "precious") << "x";
    fs::create_directories(temp.path() / "work" / "sub");
    fs::create_directory_symlink(temp.path() / "keep", temp.path() / "work" / "sub" / "link");
    fs::create_symlink(temp.path() / "keep" / "precious", temp.path() / "work" / "file-link");
    PosixFileSystem files;
    files.removeTree((temp.path() / "work").string());
    EXPECT_FALSE(fs::exists(temp.path() / "work"));
    EXPECT_TRUE(fs::exists(temp.path() / "keep" / "precious"));
}

TEST(Directory, PathsAreWalkedWithoutFollowingLinks) {
    TemporaryFolder temp;
    fs::create_directories(temp.path() / "real");
    std::ofstream(temp.path() / "real" / "secret") << "s";
    fs::create_directory(temp.path() / "root");
    fs::create_directory_symlink(temp.path() / "real", temp.path() / "root" / "link");
    PosixFileSystem files;
    auto dir = files.openDirectory(temp.path() / "root");
    EXPECT_THROW(dir->readFile("link/secret", 100), FileError);
    EXPECT_THROW(dir->writeFile("link/new", bytesOf("x"), 0600), FileError);
    EXPECT_THROW(dir->readFile("../real/secret", 100), FileError);
    EXPECT_FALSE(dir->contains("link/secret"));
    EXPECT_TRUE(dir->contains("link"));
    EXPECT_FALSE(fs::exists(temp.path() / "real" / "new"));
    EXPECT_THROW(dir->listTree("link"), FileError);
}

TEST(Directory, ListsLinksAsOtherAndFilesWithDigests) {
    TemporaryFolder temp;
    fs::create_directories(temp.path() / "B" / "d");
    std::ofstream(temp.path() / "B" / "d" / "f") << "abc";
    fs::create_symlink("d/f", temp.path() / "B" / "l");
    PosixFileSystem files;
    auto tree = files.openDirectory(temp.path())->listTree("B");
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].path, "d");
    EXPECT_EQ(tree[0].kind, TreeEntry::Kind::directory);
    EXPECT_EQ(tree[1].path, "d/f");
    EXPECT_EQ(tree[1].size, 3);
    EXPECT_EQ(tree[1].sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(tree[2].path, "l");
    EXPECT_EQ(tree[2].kind, TreeEntry::Kind::other);
}

TEST(Directory, ExchangeSwapsTwoFoldersAtomically) {
    TemporaryFolder temp;
    fs::create_directories(temp.path() / "a");
    fs::create_directories(temp.path() / "w" / "b");
    std::ofstream(temp.path() / "a" / "old") << "";
    std::ofstream(temp.path() / "w" / "b" / "new") << "";
    PosixFileSystem files;
    auto dir = files.openDirectory(temp.path());
    dir->exchange("w/b", "a");
    EXPECT_TRUE(fs::exists(temp.path() / "a" / "new"));
    EXPECT_TRUE(fs::exists(temp.path() / "w" / "b" / "old"));
    EXPECT_THROW(dir->exchange("w/missing", "a"), FileError);
    EXPECT_TRUE(fs::exists(temp.path() / "a" / "new"));
}

TEST(PrivateDirectory, IsCreatedOnceWithMode0700) {
    TemporaryFolder temp;
    ::umask(0077);
    PosixFileSystem files;
    std::string path = (temp.path() / ".koravel-update-X").string();
    auto dir = files.createPrivateDirectory(path);
    struct stat info;
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    dir->writeFile("update.zip", bytesOf("z"), 0600);
    EXPECT_THROW(dir->writeFile("update.zip", bytesOf("z"), 0600), FileError) << "never replaces";
    EXPECT_THROW(files.createPrivateDirectory(path), FileError) << "exists already";
    EXPECT_THROW(files.createPrivateDirectory((temp.path() / "missing" / "x").string()), FileError)
        << "no parents";
    fs::create_directory_symlink(temp.path(), temp.path() / "link");
    EXPECT_THROW(files.createPrivateDirectory((temp.path() / "link").string()), FileError);
    ::umask(0022);
}

}  // namespace
}  // namespace koravel
