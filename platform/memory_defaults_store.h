#pragma once

// A defaults store that lives in memory: the simulated desktop's store and the
// one tests use. It counts its writes and can be told to refuse them, so that
// callers' persistence rules can be checked.

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "platform/defaults_store.h"

namespace koravel {

class MemoryDefaultsStore final : public DefaultsStore {
  public:
    MemoryDefaultsStore() = default;

    std::optional<DefaultsValue> value(std::string_view key) const override;
    bool set(std::string_view key, const DefaultsValue& value) override;
    bool remove(std::string_view key) override;

    // Number of accepted `set` and `remove` calls so far.
    size_t writes() const { return writes_; }

    // While refusing, `set` and `remove` answer false and change nothing.
    void refuseWrites(bool refuse) { refusing_ = refuse; }

    // Every stored value, by key.
    const std::map<std::string, DefaultsValue, std::less<>>& values() const { return values_; }

  private:
    std::map<std::string, DefaultsValue, std::less<>> values_;
    size_t writes_ = 0;
    bool refusing_ = false;
};

}  // namespace koravel
