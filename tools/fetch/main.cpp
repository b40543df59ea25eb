// koravel-fetch: one HTTPS GET for HelperNetwork (platform/linux/helper_network.h).
//
//   koravel-fetch --silence SECONDS [--certificate-authorities FILE] -- ADDRESS LIMIT
//
// Writes the response as HelperNetwork::encode gives it to standard output;
// exits 2 on a wrong command line and 1 when the output cannot be written.

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/curl_network.h"
#include "platform/linux/helper_network.h"

namespace {

bool number(std::string_view text, std::int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    std::optional<std::string> authorities;
    std::int64_t silence = -1;
    size_t i = 0;
    for (; i + 1 < words.size() && words[i] != "--"; i += 2) {
        if (words[i] == "--silence" && number(words[i + 1], silence)) continue;
        if (words[i] == "--certificate-authorities") {
            authorities.emplace(words[i + 1]);
            continue;
        }
        break;
    }
    std::int64_t limit = -1;
    if (silence < 0 || i + 3 != words.size() || words[i] != "--" || !number(words[i + 2], limit)) {
        std::fputs(
            "usage: koravel-fetch --silence SECONDS [--certificate-authorities FILE] -- "
            "ADDRESS LIMIT\n",
            stderr);
        return 2;
    }
    koravel::CurlNetwork network(authorities, std::chrono::seconds(silence));
    const koravel::Bytes out =
        koravel::HelperNetwork::encode(network.get(std::string(words[i + 1]), limit));
    const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}
