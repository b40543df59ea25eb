// Fuzzes everything the updater decodes from untrusted bytes. The first byte
// picks the decoder; the payload decoder is reached directly because no
// fuzzer can forge an Ed25519 signature. Expected refusals are the updater's
// own errors; anything else (another exception, a crash, a broken invariant)
// is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "main/updater/bundle_info.h"
#include "main/updater/bundle_manifest.h"
#include "main/updater/update_error.h"
#include "main/updater/update_release.h"

namespace {

using namespace koravel;

// A fixed public key (any 32 bytes that form a key will do: signatures the
// fuzzer produces never verify, which is what this mode checks).
const std::string kKey = "fArx4oZPFgk26+58YS0MsmHjs101Fm9YOmYBO+fMB4Q=";

void require(bool condition) {
    if (!condition) std::abort();
}

void checkRelease(const UpdateRelease& release) {
    require(release.schema == 1);
    require(UpdateRelease::components(release.version).has_value());
    require(release.mac.bytes >= 1 && release.mac.bytes <= UpdateRelease::kMaxArchiveBytes);
    require(release.mac.sha256.size() == 64);
}

template <typename Decode>
void refusalsOnly(Decode decode) {
    try {
        decode();
    } catch (const UpdateError&) {
    } catch (const UpdateDecodingError&) {
    } catch (const UpdateCryptoError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0] % 5;
    const Bytes bytes(data + 1, data + size);
    switch (mode) {
        case 0:  // the whole feed document, as fetched
            refusalsOnly([&] {
                UpdateRelease::parse(bytes, kKey);
                std::abort();  // nothing unsigned may pass
            });
            break;
        case 1:  // a payload whose signature is taken as proven
            refusalsOnly([&] {
                checkRelease(UpdateRelease::decodeVerifiedPayload(bytes.data(), bytes.size()));
            });
            break;
        case 2: {  // version grammar: accepted text is exactly N.N.N
            std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (auto parts = UpdateRelease::components(text)) {
                require(std::to_string((*parts)[0]) + "." + std::to_string((*parts)[1]) + "." +
                            std::to_string((*parts)[2]) ==
                        text);
            }
            break;
        }
        case 3:  // the envelope alone
            refusalsOnly([&] { SignedUpdate::decode(bytes); });
            break;
        case 4:  // bundle manifest and information dictionary
            refusalsOnly([&] {
                const auto entries = bundlemanifest::decode(bytes).entries;
                for (std::size_t i = 1; i < entries.size(); ++i) {
                    require(entries[i - 1].path < entries[i].path);
                }
            });
            BundleInfo::parse(bytes);
            break;
    }
    return 0;
}
