#include "main/updater/strict_json.h"

#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "main/updater/update_error.h"

namespace koravel::strictjson {

namespace {

using json = nlohmann::json;

// Walks the document once to find repeated keys; builds nothing.
class DuplicateKeyCheck : public nlohmann::json_sax<json> {
  public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        open_.emplace_back(std::set<std::string>{});
        return true;
    }
    bool key(string_t& name) override {
        if (open_.empty() || !open_.back()) return false;
        if (!open_.back()->insert(name).second) {
            duplicate = true;
            return false;
        }
        return true;
    }
    bool end_object() override {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        open_.emplace_back(std::nullopt);
        return true;
    }
    bool end_array() override {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& error) override {
        message = error.what();
        return false;
    }

    bool duplicate = false;
    std::string message;

  private:
    std::vector<std::optional<std::set<std::string>>> open_;
};

[[noreturn]] void typeMismatch(std::string_view key, const char* expected) {
    throw UpdateDecodingError("typeMismatch(" + std::string(expected) + ", \"" + std::string(key) +
                              "\")");
}

}  // namespace

json parse(const std::uint8_t* data, std::size_t size) {
    DuplicateKeyCheck check;
    if (!json::sax_parse(data, data + size, &check)) {
        if (check.duplicate) throw UpdateDecodingError("dataCorrupted: duplicate key");
        throw UpdateDecodingError("dataCorrupted: " + check.message);
    }
    try {
        return json::parse(data, data + size);
    } catch (const json::exception& error) {
        throw UpdateDecodingError(std::string("dataCorrupted: ") + error.what());
    }
}

const json& member(const json& object, std::string_view key) {
    if (!object.is_object()) typeMismatch(key, "object");
    auto found = object.find(key);
    if (found == object.end()) {
        throw UpdateDecodingError("keyNotFound(\"" + std::string(key) + "\")");
    }
    return *found;
}

const json& object(const json& parent, std::string_view key) {
    const json& value = member(parent, key);
    if (!value.is_object()) typeMismatch(key, "object");
    return value;
}

std::string string(const json& object, std::string_view key) {
    const json& value = member(object, key);
    if (!value.is_string()) typeMismatch(key, "string");
    return value.get<std::string>();
}

std::int64_t integer(const json& object, std::string_view key) {
    const json& value = member(object, key);
    // is_number_integer is false for 1.5 and 1.0 and for integers too large
    // for 64 bits (the library keeps those as floats); unsigned values above
    // the signed range would wrap in get<int64_t>.
    if (!value.is_number_integer()) typeMismatch(key, "integer");
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        typeMismatch(key, "integer");
    }
    return value.get<std::int64_t>();
}

bool boolean(const json& object, std::string_view key) {
    const json& value = member(object, key);
    if (!value.is_boolean()) typeMismatch(key, "boolean");
    return value.get<bool>();
}

}  // namespace koravel::strictjson
