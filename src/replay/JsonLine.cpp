#include "replay/JsonLine.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace corvatune {
namespace {

constexpr std::size_t kMaxDepth = 8;

/// Builds a `JsonValue` from nlohmann's parse events, refusing what the trace format does not
/// allow although JSON does: duplicate keys and deep nesting.
class ValueBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit ValueBuilder(std::string& error) : error_(error) {}

    std::optional<JsonValue> take() { return std::move(root_); }

    bool null() override { return slot() != nullptr; }
    bool boolean(bool value) override { return put(value); }
    bool number_integer(number_integer_t value) override { return put(static_cast<double>(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(static_cast<double>(value)); }
    // The lexer converts with strtod, which rounds correctly, so the writer's 17 digits come back
    // as the same double; it refuses numbers too large for a double itself.
    bool number_float(number_float_t value, const string_t&) override { return put(value); }
    bool string(string_t& value) override { return put(std::move(value)); }
    bool binary(binary_t&) override { return fail("binary data"); }

    bool start_object(std::size_t) override { return open<JsonValue::Object>(); }
    bool key(string_t& name) override {
        auto& members = std::get<JsonValue::Object>(open_.back()->value);
        for (const auto& member : members) {
            if (member.first == name) return fail("duplicate field '" + name + "'");
        }
        members.emplace_back().first = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open<JsonValue::Array>(); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) override {
        return fail(describe(failure.what()));
    }

private:
    /// The place of the next value of the document, holding null; null after refusing it.
    JsonValue* slot() {
        if (open_.size() > kMaxDepth) {
            fail("too deeply nested");
            return nullptr;
        }
        if (open_.empty()) return &root_.emplace();
        JsonValue& container = *open_.back();
        if (auto* items = std::get_if<JsonValue::Array>(&container.value)) return &items->emplace_back();
        return &std::get<JsonValue::Object>(container.value).back().second;
    }

    template <typename Value>
    bool put(Value&& value) {
        JsonValue* place = slot();
        if (place != nullptr) place->value = std::forward<Value>(value);
        return place != nullptr;
    }

    template <typename Container>
    bool open() {
        JsonValue* place = slot();
        if (place == nullptr) return false;
        place->value.emplace<Container>();
        open_.push_back(place);
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // nlohmann's message without its exception tag, the line (always 1 here: the caller counts
    // lines) and the echo of the raw token, which may hold the very bytes that are not UTF-8.
    static std::string describe(std::string what) {
        if (const auto tag = what.find("] "); what.starts_with('[') && tag != std::string::npos) what.erase(0, tag + 2);
        constexpr std::string_view kAtLine = "parse error at line 1, ";
        if (what.starts_with(kAtLine)) what = "at " + what.substr(kAtLine.size());
        if (const auto echo = what.find("; last read: '"); echo != std::string::npos) {
            const auto expected = what.rfind("'; expected ");
            what.erase(echo, expected == std::string::npos || expected < echo ? std::string::npos : expected + 1 - echo);
        }
        return (what.starts_with("at ") ? "invalid JSON " : "invalid JSON: ") + what;
    }

    std::optional<JsonValue> root_;
    std::vector<JsonValue*> open_;  ///< the containers being filled, outermost first
    std::string& error_;
};

}  // namespace

const JsonValue* JsonValue::member(std::string_view key) const {
    const Object* object = asObject();
    if (object == nullptr) return nullptr;
    for (const auto& [name, value] : *object) {
        if (name == key) return &value;
    }
    return nullptr;
}

std::optional<JsonValue> parseJson(std::string_view text, std::string& error) {
    ValueBuilder builder(error);
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
    return builder.take();
}

namespace {

void appendNumber(double value, std::string& out) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // 17 significant digits round-trip every double; to_chars ignores the locale (the program's
    // Qt side sets LC_NUMERIC from the environment). Integers come out without a fraction.
    // A negative zero gets a fraction: JSON readers take "-0" for the integer 0 and lose the sign.
    if (value == 0 && std::signbit(value)) {
        out += "-0.0";
        return;
    }
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    out.append(text, result.ptr);
}

template <typename Items, typename AppendItem>
void appendJoined(char open, const Items& items, char close, std::string& out, AppendItem appendItem) {
    out += open;
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        appendItem(item);
    }
    out += close;
}

void appendValue(const nlohmann::ordered_json& value, std::string& out) {
    using Type = nlohmann::ordered_json::value_t;
    switch (value.type()) {
        case Type::object:
            appendJoined('{', value.items(), '}', out, [&out](const auto& member) {
                out += nlohmann::ordered_json(member.key()).dump();
                out += ": ";
                appendValue(member.value(), out);
            });
            return;
        case Type::array:
            appendJoined('[', value, ']', out, [&out](const auto& item) { appendValue(item, out); });
            return;
        case Type::number_float: appendNumber(value.get<double>(), out); return;
        default: out += value.dump(); return;  // strings, integers, true, false, null
    }
}

}  // namespace

std::string formatJsonLine(const nlohmann::ordered_json& value) {
    std::string out;
    appendValue(value, out);
    return out;
}

}  // namespace corvatune
