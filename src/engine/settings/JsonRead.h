// Typed reads of JSON values for the two settings files, with the error kinds the readers promise:
// a missing key is a key-not-found error, a value of the wrong JSON kind an invalid-operation error,
// a number that is not a 32-bit integer a format error.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace kv::engine::json {

using Json = nlohmann::json;

// Parses one whole document; malformed text is a format error.
Json Parse(std::istream& stream);

// The member named key, or null when the object lacks it.
const Json* Find(const Json& object, std::string_view key);
// The member named key; a key-not-found error when absent.
const Json& Require(const Json& object, std::string_view key);

std::string GetString(const Json& value, std::string_view key);
std::optional<std::string> GetOptionalString(const Json& value, std::string_view key);
std::int32_t GetInt32(const Json& value, std::string_view key);
bool GetBoolean(const Json& value, std::string_view key);
void ExpectObject(const Json& value, std::string_view key);
void ExpectArray(const Json& value, std::string_view key);

} // namespace kv::engine::json
