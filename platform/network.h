#pragma once

#include <cstdint>
#include <string>

#include "platform/bytes.h"

namespace koravel {

// The result of one HTTPS GET.
struct HttpsResponse {
    enum class Outcome {
        completed,        // a response arrived; see status and body
        tooLarge,         // the declared length or the body went over the limit
        insecureAddress,  // a redirect led to an address that is not https
        transportError,   // no response: connection, TLS, timeout; see error
    };

    Outcome outcome = Outcome::transportError;
    long status = 0;
    std::string finalAddress;          // after redirects
    std::int64_t declaredLength = -1;  // -1 when the response declares none
    Bytes body;                        // never longer than the limit
    std::string error;                 // the transport's description
};

// HTTPS only, redirects included; no local cache; 30 s of silence (no
// connection, no data) or of a crawl ends a request, however long it has run;
// the body is not decompressed.
class Network {
  public:
    virtual ~Network() = default;

    // Blocks until the request ends: call it from a worker thread, never from
    // the main thread. Reads at most `limit` bytes of the final response's
    // body (a redirect's own body does not count): a longer declared length
    // stops before the body is read, a longer body stops at the byte that
    // would exceed the limit. A status other than 200 ends the request
    // without reading the body.
    virtual HttpsResponse get(const std::string& address, std::int64_t limit) = 0;
};

}  // namespace koravel
