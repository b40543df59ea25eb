#pragma once

// The per-user key-value store that holds the settings (switches, the
// correction rules, the shortcut choices). Values are typed: a reader can tell
// a missing value from a value of another type. Used on the main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace koravel {

using DefaultsBytes = std::vector<uint8_t>;
using DefaultsValue = std::variant<bool, std::string, DefaultsBytes>;

class DefaultsStore {
  public:
    virtual ~DefaultsStore() = default;

    // The value under `key`; absent when there is none.
    virtual std::optional<DefaultsValue> value(std::string_view key) const = 0;

    // Stores `value` under `key`, replacing any earlier value. False when it
    // could not be stored; then the earlier value (or its absence) stays.
    virtual bool set(std::string_view key, const DefaultsValue& value) = 0;

    // Removes the value under `key`; removing a missing key succeeds. False
    // when the removal could not be stored; then the value stays.
    virtual bool remove(std::string_view key) = 0;

    // Typed readers: absent for a missing value and for a value of another type.
    std::optional<bool> boolValue(std::string_view key) const { return typed<bool>(key); }
    std::optional<std::string> stringValue(std::string_view key) const {
        return typed<std::string>(key);
    }
    std::optional<DefaultsBytes> bytesValue(std::string_view key) const {
        return typed<DefaultsBytes>(key);
    }

    // Typed writers (no implicit conversion between the three types); same
    // result as `set`.
    bool setBool(std::string_view key, bool value) { return set(key, DefaultsValue(value)); }
    bool setString(std::string_view key, std::string value) {
        return set(key, DefaultsValue(std::move(value)));
    }
    bool setBytes(std::string_view key, DefaultsBytes value) {
        return set(key, DefaultsValue(std::move(value)));
    }

  protected:
    DefaultsStore() = default;
    DefaultsStore(const DefaultsStore&) = default;
    DefaultsStore& operator=(const DefaultsStore&) = default;

  private:
    template <typename T>
    std::optional<T> typed(std::string_view key) const {
        std::optional<DefaultsValue> stored = value(key);
        if (!stored) return std::nullopt;
        if (T* found = std::get_if<T>(&*stored)) return std::move(*found);
        return std::nullopt;
    }
};

}  // namespace koravel
