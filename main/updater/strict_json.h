#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace koravel::strictjson {

// Parses UTF-8 JSON and refuses objects that repeat a key (the library keeps
// the last one, which would let two readers of one signed document disagree).
// Throws UpdateDecodingError.
nlohmann::json parse(const std::uint8_t* data, std::size_t size);

// Typed member access that never converts: a missing key or a value of another
// JSON type throws UpdateDecodingError. Integers must fit a signed 64-bit value.
const nlohmann::json& member(const nlohmann::json& object, std::string_view key);
const nlohmann::json& object(const nlohmann::json& object, std::string_view key);
std::string string(const nlohmann::json& object, std::string_view key);
std::int64_t integer(const nlohmann::json& object, std::string_view key);
bool boolean(const nlohmann::json& object, std::string_view key);

}  // namespace koravel::strictjson
