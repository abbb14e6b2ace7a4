#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvatune {

struct JsonMember;

/// One JSON value of a JSON Lines record. Objects keep their members in file order.
/// A plain value; any thread.
struct JsonValue {
    using Array = std::vector<JsonValue>;
    using Object = std::vector<JsonMember>;
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value;

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    const bool* asBool() const { return std::get_if<bool>(&value); }
    const double* asNumber() const { return std::get_if<double>(&value); }
    const std::string* asString() const { return std::get_if<std::string>(&value); }
    const Array* asArray() const { return std::get_if<Array>(&value); }
    const Object* asObject() const { return std::get_if<Object>(&value); }
    /// The member named `key` of an object, or null when absent or not an object.
    const JsonValue* member(std::string_view key) const;
};

/// One member of an object, named as a pair's halves are.
struct JsonMember {
    std::string first;
    JsonValue second;
};

/// Parses one complete JSON text (RFC 8259: one value, whitespace around it; strings must be valid
/// UTF-8, and escaped surrogate pairs are joined) with nlohmann-json. Duplicate object keys and
/// nesting deeper than a few levels are refused. On failure returns nothing and `error` says what
/// is wrong, in one line.
std::optional<JsonValue> parseJson(std::string_view text, std::string& error);

/// `value` as one line of the trace's layout: `{"key": value, …}` and `[a, b]` with a space after
/// every comma and colon, members in the object's order, strings escaped by nlohmann-json, and
/// every number so it reads back to exactly the same double (17 significant digits, no locale,
/// integers without a fraction); a number that is not finite is written as null.
std::string formatJsonLine(const nlohmann::ordered_json& value);

}  // namespace corvatune
