#pragma once

// The keys a front end keeps from the application while a correction writes
// (see HeldKeySource), on the framework's thread: kept in their order and,
// once the last hold ends, handed through the framework again. Modifiers, and
// releases of keys whose press went on, are never kept: the application must
// not see a key stay down. `Key` is the framework's description of a key.

#include <cstdint>
#include <deque>
#include <functional>
#include <set>

namespace koravel::input_method {

template <typename Key>
class KeptKeys {
  public:
    // Whether the key must wait: `holding` is whether a hold lives. Called
    // for every key of the focused field, replayed ones included.
    bool mustWait(uint32_t code, bool release, bool modifier, bool holding) {
        const bool keepable = mayKeep(code, release, modifier);
        if (release && replaying_) pressed_.erase(code);
        return keepable && !replaying_ && (!keys_.empty() || holding);
    }
    // Whether the key may be kept when the key source refuses it (a hold
    // began as it came).
    bool mayKeep(uint32_t code, bool release, bool modifier) const {
        return !modifier && (!release || pressed_.count(code) > 0);
    }
    // Keeps the key: at the end, or, while replaying, before the rest.
    void keep(const Key& key, uint32_t code, bool release) {
        if (replaying_)
            keys_.push_front(Entry{key, code, release});
        else
            keys_.push_back(Entry{key, code, release});
        if (!release) pressed_.insert(code);
    }

    // Hands the kept keys to `process` in order while no hold lives (as
    // `holding` answers); `process` answers whether an input method took the
    // key, else `passOn` gets it. Stops at a new hold; `hasTarget` false drops
    // them all (nothing has the focus).
    void replay(const std::function<bool()>& holding, const std::function<bool()>& hasTarget,
                const std::function<bool(const Key&, bool release)>& process,
                const std::function<void(const Key&, bool release)>& passOn) {
        while (!keys_.empty() && !holding()) {
            if (!hasTarget()) {
                keys_.clear();
                pressed_.clear();
                return;
            }
            const Entry entry = keys_.front();
            keys_.pop_front();
            replaying_ = true;
            const bool taken = process(entry.key, entry.release);
            replaying_ = false;
            if (!taken) passOn(entry.key, entry.release);
        }
    }

    // A kept key passed on as its character: its release is dropped.
    void committed(uint32_t code) { committed_.insert(code); }
    // Whether the release goes with a key committed as its character.
    bool releaseCommitted(uint32_t code) { return committed_.erase(code) > 0; }

  private:
    struct Entry {
        Key key;
        uint32_t code;
        bool release;
    };
    std::deque<Entry> keys_;
    std::set<uint32_t> pressed_;  // codes whose press is kept
    std::set<uint32_t> committed_;
    bool replaying_ = false;
};

}  // namespace koravel::input_method
