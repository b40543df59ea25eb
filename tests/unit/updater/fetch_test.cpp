#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "main/updater/download.h"
#include "main/updater/update_error.h"
#include "main/updater/updater.h"
#include "platform/linux/curl_network.h"
#include "platform/linux/helper_network.h"
#include "platform/linux/thread_worker.h"
#include "platform/sim/sim_clock.h"
#include "tests/unit/updater/updater_test_support.h"

extern char** environ;

namespace koravel {
namespace {

using testing::shell;
using testing::TemporaryFolder;

// How a request is made: by libcurl in this process, or by koravel-fetch.
enum class Transport { curl, helper };

// A network of either transport and how to cancel it.
struct Made {
    std::unique_ptr<Network> network;
    std::function<void()> cancel;
};

Made make(Transport transport, std::optional<std::string> authorities,
          std::chrono::seconds silence = CurlNetwork::kSilence) {
    if (transport == Transport::curl) {
        auto curl = std::make_unique<CurlNetwork>(std::move(authorities), silence);
        CurlNetwork* raw = curl.get();
        return {std::move(curl), [raw] { raw->cancel(); }};
    }
    auto helper =
        std::make_unique<HelperNetwork>(KORAVEL_FETCH_HELPER, std::move(authorities), silence);
    HelperNetwork* raw = helper.get();
    return {std::move(helper), [raw] { raw->cancel(); }};
}

// A real HTTPS server on 127.0.0.1 with a certificate from a CA made for
// this run; curl trusts only that CA. Each test runs with both transports.
class FetchTest : public ::testing::TestWithParam<Transport> {
  protected:
    static void SetUpTestSuite() {
        folder_ = new TemporaryFolder();
        std::string dir = folder_->path();
        std::string quiet = " >/dev/null 2>&1";
        ASSERT_TRUE(shell("cd " + dir +
                          " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
                          " -nodes -keyout ca.key -out ca.pem -days 1 -subj /CN=KoravelTestCA" +
                          quiet));
        ASSERT_TRUE(shell("cd " + dir +
                          " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
                          " -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1" +
                          quiet));
        std::ofstream(dir + "/san.ext") << "subjectAltName=IP:127.0.0.1\n";
        ASSERT_TRUE(shell("cd " + dir +
                          " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key"
                          " -CAcreateserial -out server.pem -days 1 -extfile san.ext" +
                          quiet));
        std::string script = std::string(KORAVEL_TEST_FILES) + "/https_server.py";
        std::string portFile = dir + "/port";
        std::vector<std::string> args{"python3", script, dir + "/server.pem", dir + "/server.key",
                                      portFile};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawnp(&server_, "python3", nullptr, nullptr, argv.data(), environ), 0);
        for (int i = 0; i < 200 && port_ == 0; ++i) {
            std::ifstream in(portFile);
            if (!(in >> port_)) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_NE(port_, 0) << "the test server did not start";
    }

    static void TearDownTestSuite() {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
        delete folder_;
    }

    static std::string url(const std::string& path) {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }

    static std::string authorities() { return folder_->path().string() + "/ca.pem"; }

    Made made_ = make(GetParam(), authorities());
    Network& network = *made_.network;

    static TemporaryFolder* folder_;
    static pid_t server_;
    static int port_;
};

TemporaryFolder* FetchTest::folder_ = nullptr;
pid_t FetchTest::server_ = 0;
int FetchTest::port_ = 0;

TEST_P(FetchTest, AcceptsABodyOfExactlyTheLimit) {
    for (const char* route : {"/bytes/8192", "/undeclared/8192"}) {
        Bytes body = download::fetch(network, url(route), 8192);
        EXPECT_EQ(body.size(), 8192u) << route;
    }
}

TEST_P(FetchTest, RefusesWhatTheLimitDoesNotAllow) {
    struct Case {
        const char* route;
        HttpsResponse::Outcome outcome;
    };
    const Case cases[] = {
        {"/bytes/8193", HttpsResponse::Outcome::tooLarge},       // declared: refused unread
        {"/undeclared/8193", HttpsResponse::Outcome::tooLarge},  // stopped at the extra byte
        {"/status/304", HttpsResponse::Outcome::completed},
        {"/status/206", HttpsResponse::Outcome::completed},
        {"/redirect-http", HttpsResponse::Outcome::insecureAddress},
    };
    for (const auto& c : cases) {
        HttpsResponse response = network.get(url(c.route), 8192);
        EXPECT_EQ(response.outcome, c.outcome) << c.route << ": " << response.error;
        EXPECT_LE(response.body.size(), 8192u) << c.route;
        EXPECT_THROW(download::acceptedBody(response, 8192), UpdateError) << c.route;
    }
}

// The server declares 100,000 bytes and sends 10: only the declared length,
// judged before the body, can make this "too large" rather than a broken
// transfer of a small body.
TEST_P(FetchTest, DeclaredLengthOverTheLimitIsRefusedBeforeTheBody) {
    HttpsResponse response = network.get(url("/lying-length/100000/10"), 8192);
    EXPECT_EQ(response.outcome, HttpsResponse::Outcome::tooLarge) << response.error;
    EXPECT_TRUE(response.body.empty());
}

// The limit is on silence, not on the length of the transfer: with a 2 s
// limit, a body that takes about 4 s but keeps arriving completes, and a
// server that goes quiet, before or during the body, is cut off. (With 1 s, a
// loaded machine's TLS handshake alone could pass for silence.)
TEST_P(FetchTest, SilenceEndsATransferAndASteadyOneRunsItsCourse) {
    Made hasty = make(GetParam(), authorities(), std::chrono::seconds(2));
    HttpsResponse slow = hasty.network->get(url("/slow/40960/100"), 40960);
    ASSERT_EQ(slow.outcome, HttpsResponse::Outcome::completed) << slow.error;
    EXPECT_EQ(download::acceptedBody(slow, 40960).size(), 40960u);

    for (const char* route : {"/stall-before", "/stall/100"}) {
        HttpsResponse stalled = hasty.network->get(url(route), 8192);
        EXPECT_EQ(stalled.outcome, HttpsResponse::Outcome::transportError) << route;
        EXPECT_THROW(download::acceptedBody(stalled, 8192), UpdateTransportError) << route;
    }
}

// A redirect's own body (here one declaring 100,000 bytes) is not the body
// that was asked for and does not count against the limit.
TEST_P(FetchTest, FollowsHttpsRedirectsAndReportsTheFinalAddress) {
    for (const char* route : {"/redirect-https", "/redirect-with-body/100000"}) {
        HttpsResponse response = network.get(url(route), 8192);
        ASSERT_EQ(response.outcome, HttpsResponse::Outcome::completed) << route << response.error;
        EXPECT_EQ(response.finalAddress, url("/bytes/10")) << route;
        EXPECT_EQ(download::acceptedBody(response, 8192).size(), 10u) << route;
    }
}

TEST_P(FetchTest, TransportFailuresAreNotMistakenForResponses) {
    // Plain http is refused outright; an untrusted certificate fails TLS.
    EXPECT_NE(network.get("http://127.0.0.1:" + std::to_string(port_) + "/bytes/1", 10).outcome,
              HttpsResponse::Outcome::completed);
    Made systemTrust = make(GetParam(), std::nullopt);
    HttpsResponse untrusted = systemTrust.network->get(url("/bytes/1"), 10);
    EXPECT_EQ(untrusted.outcome, HttpsResponse::Outcome::transportError);
    EXPECT_THROW(download::acceptedBody(untrusted, 10), UpdateTransportError);
}

TEST_P(FetchTest, UpdaterFetchReadsOnAWorkerAndAnswersOnTheMainQueue) {
    sim::SimClock mainQueue;
    ThreadWorker worker;
    std::optional<Updater::Fetched> result;
    std::optional<Updater::Fetched> refused;
    Updater::fetch(network, worker, mainQueue, url("/bytes/100"), 100,
                   [&](Updater::Fetched fetched) { result = std::move(fetched); });
    Updater::fetch(network, worker, mainQueue, url("/undeclared/101"), 100,
                   [&](Updater::Fetched fetched) { refused = std::move(fetched); });
    EXPECT_FALSE(result) << "fetch returns before the answer";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!result || !refused) && std::chrono::steady_clock::now() < deadline) {
        mainQueue.runUntilIdle();  // answers arrive only through the main queue
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(result && refused);
    ASSERT_TRUE(result->bytes);
    EXPECT_EQ(result->bytes->size(), 100u);
    EXPECT_FALSE(refused->bytes);
    EXPECT_THROW(std::rethrow_exception(refused->error), UpdateError);
}

std::size_t threadCount() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                      std::filesystem::directory_iterator()));
}

// Quitting as the application does while a transfer hangs: the worker goes
// first and takes its thread with it, so that nothing is left to touch the
// network and the main queue destroyed after it (AddressSanitizer would see
// it).
TEST_P(FetchTest, QuittingMidTransferStopsTheWorkerBeforeItsServicesGo) {
    const std::size_t before = threadCount();
    auto queue = std::make_unique<sim::SimClock>();
    Made quiet = make(GetParam(), authorities());
    auto worker = std::make_unique<ThreadWorker>([&quiet] { quiet.cancel(); });
    std::optional<Updater::Fetched> answer;
    Updater::fetch(*quiet.network, *worker, *queue, url("/stall/100"), 8192,
                   [&](Updater::Fetched fetched) { answer = std::move(fetched); });
    EXPECT_EQ(threadCount(), before + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the body has begun

    worker.reset();
    EXPECT_EQ(threadCount(), before) << "a job outlived its worker";
    quiet.network.reset();
    queue->runUntilIdle();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->bytes);
    EXPECT_THROW(std::rethrow_exception(answer->error), UpdateTransportError);
    queue.reset();
}

INSTANTIATE_TEST_SUITE_P(Transports, FetchTest,
                         ::testing::Values(Transport::curl, Transport::helper),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             return info.param == Transport::curl ? "curl" : "helper";
                         });

// What koravel-fetch writes is taken only whole: a helper stopped in the
// middle of the body, or one that writes more than it declares or than the
// limit allows, gives no response (HelperNetwork reports a transport error).
TEST(HelperNetworkOutput, OnlyAWholeResponseWithinTheLimitIsTaken) {
    HttpsResponse response;
    response.outcome = HttpsResponse::Outcome::completed;
    response.status = 200;
    response.finalAddress = "https://h/f\xff";  // not UTF-8: replaced, not thrown
    response.declaredLength = 5;
    response.body = Bytes{'a', 'b', '\n', 0, 'e'};
    const Bytes whole = HelperNetwork::encode(response);
    const auto decoded = HelperNetwork::decode(whole, 5);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->outcome, response.outcome);
    EXPECT_EQ(decoded->status, 200);
    EXPECT_EQ(decoded->finalAddress.substr(0, 11), "https://h/f");
    EXPECT_EQ(decoded->declaredLength, 5);
    EXPECT_EQ(decoded->body, response.body);

    Bytes longer = whole;
    longer.push_back('f');
    std::string renamed(whole.begin(), whole.end());
    renamed.replace(renamed.find("completed"), 9, "finished");
    struct Case {
        const char* name;
        Bytes output;
        std::int64_t limit;
    };
    const Case cases[] = {
        {"cut in the body", Bytes(whole.begin(), whole.end() - 1), 5},
        {"more than declared", longer, 6},
        {"over the limit", whole, 4},
        {"cut in the header", Bytes(whole.begin(), whole.begin() + 10), 5},
        {"nothing", Bytes{}, 5},
        {"unknown outcome", Bytes(renamed.begin(), renamed.end()), 5},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(HelperNetwork::decode(c.output, c.limit)) << c.name;
}

// A bundle without its helper fails its update checks as a network would,
// and a cancelled network starts no helper at all.
TEST(HelperNetwork, NoHelperAndCancellingAreTransportErrors) {
    HelperNetwork missing("/nonexistent/koravel-fetch");
    const HttpsResponse failed = missing.get("https://127.0.0.1:1/bytes/1", 10);
    EXPECT_EQ(failed.outcome, HttpsResponse::Outcome::transportError);
    EXPECT_THROW(download::acceptedBody(failed, 10), UpdateTransportError);

    HelperNetwork cancelled(KORAVEL_FETCH_HELPER);
    cancelled.cancel();
    const HttpsResponse refused = cancelled.get("https://127.0.0.1:1/bytes/1", 10);
    EXPECT_EQ(refused.outcome, HttpsResponse::Outcome::transportError);
    EXPECT_EQ(refused.error, "cancelled");
}

// Sleeps of a job end when its worker stops, so that quitting during the
// hand-over wait does not wait it out.
TEST(ThreadWorker, StoppingCutsAJobsSleepShort) {
    auto worker = std::make_unique<ThreadWorker>();
    std::atomic<bool> woke = false;
    ThreadWorker* sleeper = worker.get();
    worker->run([sleeper, &woke] {
        sleeper->sleep(3600);
        woke = true;
    });
    worker.reset();
    EXPECT_TRUE(woke);
}

TEST(AcceptedBody, ChecksStatusAddressAndLength) {
    auto response = [](long status, std::string address, std::int64_t declared, std::size_t size) {
        HttpsResponse r;
        r.outcome = HttpsResponse::Outcome::completed;
        r.status = status;
        r.finalAddress = std::move(address);
        r.declaredLength = declared;
        r.body = Bytes(size, 'a');
        return r;
    };
    EXPECT_EQ(download::acceptedBody(response(200, "https://h/f", -1, 5), 5).size(), 5u);
    EXPECT_THROW(download::acceptedBody(response(200, "http://h/f", 5, 5), 5), UpdateError);
    EXPECT_THROW(download::acceptedBody(response(200, "", 5, 5), 5), UpdateError);
    EXPECT_THROW(download::acceptedBody(response(200, "https://h/f", 6, 5), 5), UpdateError);
    EXPECT_THROW(download::acceptedBody(response(201, "https://h/f", 5, 5), 5), UpdateError);
}

}  // namespace
}  // namespace koravel
