#pragma once

// HTTPS through koravel-fetch, a small program beside the executable that
// makes one request with libcurl (CurlNetwork) and exits. libcurl and the
// TLS and authentication libraries it brings (some 5 MB resident) are then
// loaded only while an update check or download runs, and never in the
// long-running program.
//
// The helper writes one line of JSON (the response without its body, and
// the body's length) and then the body's bytes to its standard output.

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/curl_network.h"
#include "platform/network.h"

namespace koravel {

class HelperNetwork final : public Network {
  public:
    // `helper` is the path of koravel-fetch; the other arguments are
    // CurlNetwork's, passed on to it.
    explicit HelperNetwork(std::string helper,
                           std::optional<std::string> certificateAuthorities = std::nullopt,
                           std::chrono::seconds silence = CurlNetwork::kSilence);
    HttpsResponse get(const std::string& address, std::int64_t limit) override;

    // Ends the request under way (its helper is stopped) and every later one
    // at once, as transport errors. From any thread; for quitting.
    void cancel();

    // The helper's command line and output (what koravel-fetch reads and writes).
    static std::vector<std::string> arguments(const std::string& address, std::int64_t limit,
                                              const std::optional<std::string>& authorities,
                                              std::chrono::seconds silence);
    static Bytes encode(const HttpsResponse& response);
    // Absent when `output` is not a whole response of at most `limit` bytes.
    static std::optional<HttpsResponse> decode(const Bytes& output, std::int64_t limit);

  private:
    std::string helper_;
    std::optional<std::string> certificateAuthorities_;
    std::chrono::seconds silence_;
    std::mutex mutex_;  // guards the two below
    pid_t running_ = 0;
    bool cancelled_ = false;
};

}  // namespace koravel
