/*
 * Turns JSON text into a tree and reads typed values out of it, raising the engine's own
 * exceptions instead of the library's. A caller parses once, looks members up with Find or
 * Require, then passes each value to a getter. The key given to a getter serves only the error
 * message; no lookup happens there.
 */
#include "engine/settings/JsonRead.h"

#include "common/Errors.h"

#include <limits>

namespace kv::engine::json {

namespace {

std::string KindName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return "Null";
    case Json::value_t::object: return "Object";
    case Json::value_t::array: return "Array";
    case Json::value_t::string: return "String";
    // The library has one boolean type, so the value itself decides between the two names.
    case Json::value_t::boolean: return value.get<bool>() ? "True" : "False";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "Number";
    default: return "Undefined";
    }
}

// Being noreturn, it lets GetInt32 end on this call without a return value.
[[noreturn]] void WrongKind(const Json& value, std::string_view key, std::string_view expected) {
    throw InvalidOperationException("The requested operation requires an element of type '" + std::string(expected) +
                                    "', but the target element '" + std::string(key) + "' has type '" +
                                    KindName(value) + "'.");
}

} // namespace

Json Parse(std::istream& stream) {
    try {
        return Json::parse(stream);
    } catch (const Json::exception& e) {
        // Syntax errors and numbers beyond double's range alike.
        throw FormatException(std::string("The JSON document is not valid: ") + e.what());
    }
}

// A value that is not an object gives null just as an absent key does, so Require reports both as
// a missing key. The pointer refers into object and lasts no longer than it. A member holding JSON
// null is still found.
const Json* Find(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json& Require(const Json& object, std::string_view key) {
    if (const Json* v = Find(object, key)) return *v;
    throw KeyNotFoundException("The given key '" + std::string(key) + "' was not present in the dictionary.");
}

std::string GetString(const Json& value, std::string_view key) {
    if (!value.is_string()) WrongKind(value, key, "String");
    return value.get<std::string>();
}

std::optional<std::string> GetOptionalString(const Json& value, std::string_view key) {
    if (value.is_null()) return std::nullopt;
    return GetString(value, key);
}

// The library stores non-negative integers as unsigned and negative ones as signed, so each has
// its own range test: 3000000000 exceeds 2147483647 and raises, while -5 takes the signed branch.
std::int32_t GetInt32(const Json& value, std::string_view key) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            auto u = value.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                return static_cast<std::int32_t>(u);
        } else {
            auto i = value.get<std::int64_t>();
            if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max())
                return static_cast<std::int32_t>(i);
        }
        throw FormatException("The value of '" + std::string(key) + "' is not a 32-bit integer.");
    }
    // Anything written with a fraction or exponent arrives as a float, so 5.0 and 1e3 are refused
    // although their values are whole.
    if (value.is_number_float())
        throw FormatException("The value of '" + std::string(key) + "' is not a 32-bit integer.");
    WrongKind(value, key, "Number");
}

bool GetBoolean(const Json& value, std::string_view key) {
    if (!value.is_boolean()) WrongKind(value, key, "Boolean");
    return value.get<bool>();
}

void ExpectObject(const Json& value, std::string_view key) {
    if (!value.is_object()) WrongKind(value, key, "Object");
}

void ExpectArray(const Json& value, std::string_view key) {
    if (!value.is_array()) WrongKind(value, key, "Array");
}

} // namespace kv::engine::json
