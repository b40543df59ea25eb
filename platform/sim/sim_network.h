#pragma once

// Canned HTTPS responses and a worker whose jobs run when the test says so.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/network.h"
#include "platform/worker.h"

namespace koravel::sim {

class SimNetwork final : public Network {
  public:
    // What each address answers; an unknown address is a transport error.
    std::map<std::string, HttpsResponse> responses;
    // Every request, in order.
    std::vector<std::string> requests;

    // A 200 response with this body at `address`, declaring its length.
    void serve(const std::string& address, Bytes body) {
        HttpsResponse response;
        response.outcome = HttpsResponse::Outcome::completed;
        response.status = 200;
        response.finalAddress = address;
        response.declaredLength = static_cast<std::int64_t>(body.size());
        response.body = std::move(body);
        responses[address] = std::move(response);
    }

    HttpsResponse get(const std::string& address, std::int64_t limit) override {
        requests.push_back(address);
        auto found = responses.find(address);
        if (found == responses.end()) {
            HttpsResponse failure;
            failure.error = "could not connect";
            return failure;
        }
        HttpsResponse response = found->second;
        if (response.outcome == HttpsResponse::Outcome::completed &&
            (response.declaredLength > limit ||
             static_cast<std::int64_t>(response.body.size()) > limit)) {
            response.outcome = HttpsResponse::Outcome::tooLarge;
            response.body.resize(static_cast<std::size_t>(
                std::min<std::int64_t>(limit, static_cast<std::int64_t>(response.body.size()))));
        }
        return response;
    }
};

// Runs each job at once, on the calling thread, unless `hold` is set; held
// jobs run on runHeld().
class SimWorker final : public Worker {
  public:
    bool hold = false;

    void run(std::function<void()> job) override {
        if (hold) {
            held_.push_back(std::move(job));
        } else {
            job();
        }
    }
    std::size_t heldJobs() const { return held_.size(); }
    void runHeld() {
        while (!held_.empty()) {
            auto job = std::move(held_.front());
            held_.pop_front();
            job();
        }
    }

  private:
    std::deque<std::function<void()>> held_;
};

}  // namespace koravel::sim
