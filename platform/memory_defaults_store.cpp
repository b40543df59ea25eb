#include "platform/memory_defaults_store.h"

namespace koravel {

std::optional<DefaultsValue> MemoryDefaultsStore::value(std::string_view key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

bool MemoryDefaultsStore::set(std::string_view key, const DefaultsValue& value) {
    if (refusing_) return false;
    values_.insert_or_assign(std::string(key), value);
    ++writes_;
    return true;
}

bool MemoryDefaultsStore::remove(std::string_view key) {
    if (refusing_) return false;
    if (auto found = values_.find(key); found != values_.end()) values_.erase(found);
    ++writes_;
    return true;
}

}  // namespace koravel
