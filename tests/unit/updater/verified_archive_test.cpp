#include <gtest/gtest.h>

#include "main/updater/crypto.h"
#include "main/updater/download.h"
#include "main/updater/update_error.h"

namespace koravel {
namespace {

// Answers every request with one canned body and records what was asked.
class CannedNetwork : public Network {
  public:
    explicit CannedNetwork(Bytes body) : body_(std::move(body)) {}
    HttpsResponse get(const std::string& address, std::int64_t limit) override {
        lastAddress = address;
        lastLimit = limit;
        HttpsResponse response;
        response.outcome = static_cast<std::int64_t>(body_.size()) > limit
                               ? HttpsResponse::Outcome::tooLarge
                               : HttpsResponse::Outcome::completed;
        response.status = 200;
        response.finalAddress = address;
        response.body = body_;
        return response;
    }
    std::string lastAddress;
    std::int64_t lastLimit = 0;

  private:
    Bytes body_;
};

UpdateRelease releaseFor(const Bytes& archive) {
    UpdateRelease release;
    release.schema = 1;
    release.version = "1.3.0";
    release.mac = {static_cast<std::int64_t>(archive.size()), updatecrypto::sha256Hex(archive)};
    return release;
}

TEST(VerifiedArchive, AcceptsOnlyTheExactArchive) {
    const Bytes archive(1000, 'z');
    CannedNetwork network(archive);
    UpdateRelease release = releaseFor(archive);
    EXPECT_EQ(download::verifiedArchive(network, release), archive);
    EXPECT_EQ(network.lastAddress, release.macURL());
    EXPECT_EQ(network.lastLimit, 1000) << "the body can never exceed mac.bytes";

    struct Case {
        const char* name;
        Bytes served;
        std::function<void(UpdateRelease&)> change;
    };
    const Case cases[] = {
        {"one byte short", Bytes(999, 'z'), [](UpdateRelease&) {}},
        {"one byte more", Bytes(1001, 'z'), [](UpdateRelease&) {}},
        {"another body of the same size", Bytes(1000, 'y'), [](UpdateRelease&) {}},
        {"digest written in upper case", archive,
         [](UpdateRelease& r) {
             for (auto& c : r.mac.sha256)
                 c = static_cast<char>(std::toupper(c));
         }},
    };
    for (const auto& c : cases) {
        CannedNetwork served(c.served);
        UpdateRelease changed = release;
        c.change(changed);
        EXPECT_THROW(download::verifiedArchive(served, changed), UpdateError) << c.name;
    }
}

}  // namespace
}  // namespace koravel
