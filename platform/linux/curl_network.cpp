#include "platform/linux/curl_network.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace koravel {

namespace {

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct Transfer {
    CURL* handle = nullptr;
    std::int64_t limit = 0;
    Bytes body;
    bool overLimit = false;
    bool wrongStatus = false;
};

// Called with each piece of the body. Returning less than it was given makes
// curl stop with CURLE_WRITE_ERROR, which is how the limit is enforced for
// bodies whose length was not declared.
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

// On the first request, not at construction: initialising libcurl sets up
// OpenSSL, which costs megabytes of resident memory that a program that never
// checks for updates need not pay.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlNetwork::CurlNetwork(std::optional<std::string> certificateAuthorities)
    : certificateAuthorities_(std::move(certificateAuthorities)) {}

HttpsResponse CurlNetwork::get(const std::string& address, std::int64_t limit) {
    initialiseOnce();
    HttpsResponse response;
    std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
    if (!handle) {
        response.error = "curl_easy_init failed";
        return response;
    }
    Transfer transfer;
    transfer.handle = handle.get();
    transfer.limit = limit;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 256L);  // bytes per second …
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 10L);    // … for this many seconds
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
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
    } else if (result == CURLE_FILESIZE_EXCEEDED ||
               (result == CURLE_WRITE_ERROR && transfer.overLimit)) {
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
