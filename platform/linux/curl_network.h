#pragma once

#include <optional>
#include <string>

#include "platform/network.h"

namespace koravel {

// HTTPS through libcurl. `certificateAuthorities` replaces the system's CA
// bundle (tests serve loopback with a CA of their own).
class CurlNetwork : public Network {
  public:
    explicit CurlNetwork(std::optional<std::string> certificateAuthorities = std::nullopt);
    HttpsResponse get(const std::string& address, std::int64_t limit) override;

  private:
    std::optional<std::string> certificateAuthorities_;
};

}  // namespace koravel
