#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "platform/network.h"

namespace koravel {

// HTTPS through libcurl. `certificateAuthorities` replaces the system's CA
// bundle (tests serve loopback with a CA of their own); `silence` is how long
// a request may wait for the connection or for data, or crawl below 256
// bytes a second, before it fails.
class CurlNetwork : public Network {
  public:
    static constexpr std::chrono::seconds kSilence{30};

    explicit CurlNetwork(std::optional<std::string> certificateAuthorities = std::nullopt,
                         std::chrono::seconds silence = kSilence);
    HttpsResponse get(const std::string& address, std::int64_t limit) override;

    // Ends the transfers under way within about a second, and every later one
    // at once, as transport errors. From any thread; for quitting.
    void cancel();

  private:
    std::optional<std::string> certificateAuthorities_;
    std::chrono::seconds silence_;
    std::atomic<bool> cancelled_ = false;
};

}  // namespace koravel
