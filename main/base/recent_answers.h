#pragma once

// A bounded memory of the answers to recent questions, keyed by a text. Two
// generations: when the newer is full the older is dropped, so what was asked
// recently stays, without bookkeeping per lookup. Not thread-safe.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace koravel {

template <typename Answer>
class RecentAnswers {
  public:
    // Each generation holds up to `generation` keys.
    explicit RecentAnswers(size_t generation) : generation_(generation) {
        newer_.reserve(generation_);
    }

    // The answer remembered for `key`, or null; valid until the next call.
    const Answer* find(std::u16string_view key) {
        key_.assign(key);  // reused, so that a lookup allocates nothing
        if (const auto found = newer_.find(key_); found != newer_.end()) return &found->second;
        const auto found = older_.find(key_);
        if (found == older_.end()) return nullptr;
        Answer answer = std::move(found->second);
        older_.erase(found);
        return remember(key, std::move(answer));
    }

    const Answer* remember(std::u16string_view key, Answer answer) {
        if (newer_.size() >= generation_) {
            // The newer generation keeps the older one's buckets: no rehashing
            // while it fills.
            std::swap(older_, newer_);
            newer_.clear();
        }
        return &newer_.insert_or_assign(std::u16string(key), std::move(answer)).first->second;
    }

  private:
    size_t generation_;
    std::unordered_map<std::u16string, Answer> newer_;
    std::unordered_map<std::u16string, Answer> older_;
    std::u16string key_;
};

}  // namespace koravel
