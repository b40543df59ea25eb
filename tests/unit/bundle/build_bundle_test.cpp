// The bundle the build lays out (build/<preset>/Koravel.app) is one the
// updater accepts: its information names the product, the version of the
// build and the program, the program is the build's executable, and once the
// publisher signs it, the signed manifest matches the tree exactly.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "main/updater/bundle_info.h"
#include "main/updater/bundle_manifest.h"
#include "main/updater/crypto.h"
#include "main/updater/installer.h"
#include "main/updater/update_release.h"
#include "platform/linux/posix_files.h"
#include "tests/unit/updater/updater_test_support.h"
#include "tools/release/release_tooling.h"

namespace koravel {
namespace {

namespace fs = std::filesystem;

#ifdef KORAVEL_BUNDLE

TEST(BuildBundle, DescribesTheBuildAndCarriesItsExecutable) {
    const fs::path bundle = KORAVEL_BUNDLE;
    std::optional<BundleInfo> info =
        BundleInfo::parse(release::readFile(bundle / bundlelayout::kInfoPath));
    ASSERT_TRUE(info) << "Info.json is not a JSON object";
    EXPECT_EQ(info->identifier, UpdateRelease::bundleID);
    EXPECT_EQ(info->shortVersion, std::string(KORAVEL_PROJECT_VERSION));
    EXPECT_EQ(info->executable, "Koravel");

    const fs::path program = bundle / bundlelayout::kExecutableFolder / "Koravel";
    EXPECT_EQ(bundlelayout::bundleOfExecutable(program.string()), bundle.string());
    // The program and the helpers it runs from beside itself, as the build made them.
    const std::pair<const char*, fs::path> programs[] = {{"Koravel", KORAVEL_EXECUTABLE},
                                                         {"koravel-fetch", KORAVEL_FETCH_HELPER},
                                                         {"koravel-unpack", KORAVEL_UNPACK_HELPER}};
    for (const auto& [name, built] : programs) {
        const fs::path copy = bundle / bundlelayout::kExecutableFolder / name;
        EXPECT_EQ(release::readFile(copy), release::readFile(built))
            << "the bundle's " << name << " is not the one the build made";
        struct stat st {};
        ASSERT_EQ(::lstat(copy.c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(st.st_mode & 07777, 0755u) << name;
    }
    // A build never carries a signature: one from an earlier build would no
    // longer match.
    EXPECT_FALSE(fs::exists(bundle / "Contents/CodeSignature"));
}

TEST(BuildBundle, SignedByThePublisherItMatchesItsManifestAndInstallerReadsIt) {
    testing::TemporaryFolder temp;
    const fs::path copy = temp.path() / "Koravel.app";
    fs::copy(KORAVEL_BUNDLE, copy, fs::copy_options::recursive);
    const release::KeyPair key = release::generateKeyPair();
    release::signBundle(copy.string(), key.secretKey);

    PosixFileSystem files;
    auto folder = files.openDirectory(temp.path().string());
    const Bytes manifest = release::readFile(copy / bundlelayout::kManifestPath);
    const Bytes signature = release::readFile(copy / bundlelayout::kSignaturePath);
    EXPECT_TRUE(bundlemanifest::verify(bundlemanifest::listBundle(*folder, "Koravel.app"), manifest,
                                       signature, *updatecrypto::base64Decode(key.publicKey)));
    // The bundle folder's own mode is signed too.
    fs::permissions(copy, fs::perms::all);
    EXPECT_FALSE(bundlemanifest::verify(bundlemanifest::listBundle(*folder, "Koravel.app"),
                                        manifest, signature,
                                        *updatecrypto::base64Decode(key.publicKey)));
    std::optional<BundleInfo> info = installer::readBundleInfo(*folder, "Koravel.app");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->shortVersion, std::string(KORAVEL_PROJECT_VERSION));
}

#else

TEST(BuildBundle, DescribesTheBuildAndCarriesItsExecutable) {
    GTEST_SKIP() << "this build has no koravel executable, so no Koravel.app";
}

#endif

}  // namespace
}  // namespace koravel
