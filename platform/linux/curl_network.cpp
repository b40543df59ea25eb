#include "platform/linux/curl_network.h"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>
#include <string_view>

namespace koravel {

namespace {

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct Transfer {
    CURL* handle = nullptr;
    std::int64_t limit = 0;
    const std::atomic<bool>* cancelled = nullptr;
    std::int64_t declared = -1;  // Content-Length of the response being read
    Bytes body;
    bool overLimit = false;
    bool wrongStatus = false;
};

// The value of a "Content-Length" header line; -1 for any other line.
std::int64_t contentLength(std::string_view line) {
    constexpr std::string_view name = "content-length:";
    if (line.size() < name.size()) return -1;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return -1;
    }
    line.remove_prefix(name.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    std::int64_t value = -1;
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    return error == std::errc() ? value : -1;
}

// Called with each header line of each response, redirects included. The
// declared length is judged once the final response's headers are complete,
// so that a redirect's own body never counts and a body that is too long is
// refused before any of it is read.
size_t receiveHeader(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        transfer->declared = -1;  // a new response begins
    } else if (std::int64_t length = contentLength(line); length >= 0) {
        transfer->declared = length;
    } else if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
        if (status == 200 && transfer->declared > transfer->limit) {
            transfer->overLimit = true;
            return 0;
        }
    }
    return line.size();
}

// Called with each piece of the final response's body. Returning less than it
// was given makes curl stop with CURLE_WRITE_ERROR, which is how the limit is
// enforced for bodies whose length was not declared.
size_t receive(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    std::size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        transfer->wrongStatus = true;
        return 0;
    }
    std::int64_t room = transfer->limit - static_cast<std::int64_t>(transfer->body.size());
    if (static_cast<std::int64_t>(length) > room) {
        transfer->overLimit = true;
        return 0;
    }
    transfer->body.insert(transfer->body.end(), data, data + length);
    return length;
}

// Called at least about once a second, also while nothing arrives: a
// cancelled network ends its transfers here.
int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(context)->cancelled->load() ? 1 : 0;
}

// On the first request, not at construction: initialising libcurl sets up
// OpenSSL, which costs megabytes of resident memory that a program that never
// checks for updates need not pay.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlNetwork::CurlNetwork(std::optional<std::string> certificateAuthorities,
                         std::chrono::seconds silence)
    : certificateAuthorities_(std::move(certificateAuthorities)), silence_(silence) {}

void CurlNetwork::cancel() {
    cancelled_ = true;
}

HttpsResponse CurlNetwork::get(const std::string& address, std::int64_t limit) {
    initialiseOnce();
    HttpsResponse response;
    if (cancelled_) {
        response.error = "cancelled";
        return response;
    }
    std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
    if (!handle) {
        response.error = "curl_easy_init failed";
        return response;
    }
    Transfer transfer;
    transfer.handle = handle.get();
    transfer.limit = limit;
    transfer.cancelled = &cancelled_;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // No limit on the whole transfer, which would cut a large archive on a
    // slow link: only on silence, while connecting (TLS included) and while
    // waiting for data, and on a transfer that crawls for as long.
    const long silence = static_cast<long>(silence_.count());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, silence);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 256L);    // bytes per second …
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, silence);  // … for this many seconds
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    struct curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (certificateAuthorities_) {
        curl_easy_setopt(h, CURLOPT_CAINFO, certificateAuthorities_->c_str());
    }

    CURLcode result = curl_easy_perform(h);
    curl_slist_free_all(headers);

    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    char* finalAddress = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &finalAddress) == CURLE_OK && finalAddress) {
        response.finalAddress = finalAddress;
    }
    curl_off_t declared = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    response.declaredLength = declared;
    response.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);

    if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && transfer.wrongStatus)) {
        response.outcome = HttpsResponse::Outcome::completed;
        response.body = transfer.wrongStatus ? Bytes{} : std::move(transfer.body);
        response.error.clear();
    } else if (transfer.overLimit) {
        response.outcome = HttpsResponse::Outcome::tooLarge;
    } else if (result == CURLE_UNSUPPORTED_PROTOCOL) {
        // Also what a redirect to http:// ends in: REDIR_PROTOCOLS refuses it.
        response.outcome = HttpsResponse::Outcome::insecureAddress;
    } else {
        response.outcome = HttpsResponse::Outcome::transportError;
    }
    return response;
}

}  // namespace koravel
