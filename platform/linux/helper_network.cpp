#include "platform/linux/helper_network.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/linux/posix_fd.h"
#include "platform/linux/posix_spawn.h"

extern char** environ;

namespace koravel {
namespace {

using Outcome = HttpsResponse::Outcome;

constexpr std::pair<Outcome, const char*> kOutcomes[] = {
    {Outcome::completed, "completed"},
    {Outcome::tooLarge, "tooLarge"},
    {Outcome::insecureAddress, "insecureAddress"},
    {Outcome::transportError, "transportError"},
};

// The header line is small: addresses and an error text.
constexpr std::int64_t kHeaderLimit = 64 * 1024;

HttpsResponse failure(std::string error) {
    HttpsResponse response;
    response.outcome = Outcome::transportError;
    response.error = std::move(error);
    return response;
}

}  // namespace

HelperNetwork::HelperNetwork(std::string helper, std::optional<std::string> certificateAuthorities,
                             std::chrono::seconds silence)
    : helper_(std::move(helper)),
      certificateAuthorities_(std::move(certificateAuthorities)),
      silence_(silence) {}

std::vector<std::string> HelperNetwork::arguments(const std::string& address, std::int64_t limit,
                                                  const std::optional<std::string>& authorities,
                                                  std::chrono::seconds silence) {
    std::vector<std::string> arguments = {"--silence", std::to_string(silence.count())};
    if (authorities) arguments.insert(arguments.end(), {"--certificate-authorities", *authorities});
    arguments.insert(arguments.end(), {"--", address, std::to_string(limit)});
    return arguments;
}

Bytes HelperNetwork::encode(const HttpsResponse& response) {
    const auto outcome =
        std::find_if(std::begin(kOutcomes), std::end(kOutcomes),
                     [&](const auto& entry) { return entry.first == response.outcome; });
    const nlohmann::json header = {
        {"outcome", outcome->second},
        {"status", response.status},
        {"finalAddress", response.finalAddress},
        {"declaredLength", response.declaredLength},
        {"error", response.error},
        {"bodyLength", response.body.size()},
    };
    // Invalid UTF-8 in an error text or an address is replaced, not thrown.
    const std::string line =
        header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    Bytes out(line.begin(), line.end());
    out.insert(out.end(), response.body.begin(), response.body.end());
    return out;
}

std::optional<HttpsResponse> HelperNetwork::decode(const Bytes& output, std::int64_t limit) {
    const auto newline = std::find(output.begin(), output.end(), '\n');
    if (newline == output.end()) return std::nullopt;
    const nlohmann::json header = nlohmann::json::parse(output.begin(), newline, nullptr, false);
    if (!header.is_object()) return std::nullopt;
    HttpsResponse response;
    try {
        const std::string outcome = header.at("outcome").get<std::string>();
        const auto known = std::find_if(std::begin(kOutcomes), std::end(kOutcomes),
                                        [&](const auto& entry) { return entry.second == outcome; });
        if (known == std::end(kOutcomes)) return std::nullopt;
        response.outcome = known->first;
        response.status = header.at("status").get<long>();
        response.finalAddress = header.at("finalAddress").get<std::string>();
        response.declaredLength = header.at("declaredLength").get<std::int64_t>();
        response.error = header.at("error").get<std::string>();
        const auto length = header.at("bodyLength").get<std::int64_t>();
        const auto rest = static_cast<std::int64_t>(output.end() - (newline + 1));
        if (length != rest || length > limit) return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    response.body.assign(newline + 1, output.end());
    return response;
}

void HelperNetwork::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (running_ > 0) ::kill(running_, SIGTERM);
}

HttpsResponse HelperNetwork::get(const std::string& address, std::int64_t limit) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return failure(std::string("pipe: ") + std::strerror(errno));
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);

    std::vector<std::string> words = {helper_};
    for (std::string& word : arguments(address, limit, certificateAuthorities_, silence_))
        words.push_back(std::move(word));
    std::vector<char*> argv = argvOf(words);

    SpawnFileActions actions;
    actions.duplicate(writeEnd.get(), STDOUT_FILENO);
    pid_t pid = 0;
    int spawned = 0;
    {
        // Spawned under the lock, so that a cancel either comes before (and
        // nothing starts) or sees the helper to stop.
        std::lock_guard lock(mutex_);
        if (cancelled_) return failure("cancelled");
        spawned =
            ::posix_spawn(&pid, helper_.c_str(), actions.get(), nullptr, argv.data(), environ);
        if (spawned == 0) running_ = pid;
    }
    if (spawned != 0) return failure(helper_ + ": " + std::strerror(spawned));
    writeEnd.reset();

    Bytes output;
    bool overLimit = false;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output.insert(output.end(), buffer, buffer + got);
        if (static_cast<std::int64_t>(output.size()) > limit + kHeaderLimit) {
            overLimit = true;  // more than the helper may write: stop it
            ::kill(pid, SIGTERM);
            break;
        }
    }
    readEnd.reset();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    bool cancelled = false;
    {
        std::lock_guard lock(mutex_);
        running_ = 0;
        cancelled = cancelled_;
    }
    if (cancelled) return failure("cancelled");
    if (overLimit || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return failure(helper_ + " failed");
    }
    std::optional<HttpsResponse> response = decode(output, limit);
    return response ? std::move(*response) : failure(helper_ + " gave no response");
}

}  // namespace koravel
