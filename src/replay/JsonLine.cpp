#include "replay/JsonLine.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace corvatune {
namespace {

constexpr int kMaxDepth = 8;

class Parser {
public:
    Parser(std::string_view text, std::string& error) : text_(text), error_(error) {}

    std::optional<JsonValue> parseDocument() {
        skipSpace();
        auto value = parseValue(0);
        if (!value) return std::nullopt;
        skipSpace();
        if (pos_ != text_.size()) return fail("unexpected text after the JSON value");
        return value;
    }

private:
    std::optional<JsonValue> fail(std::string message) {
        error_ = std::move(message);
        return std::nullopt;
    }

    void skipSpace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n')) {
            ++pos_;
        }
    }

    bool consumeWord(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    std::optional<JsonValue> parseValue(int depth) {
        if (depth > kMaxDepth) return fail("too deeply nested");
        if (pos_ >= text_.size()) return fail("unexpected end of line");
        const char c = text_[pos_];
        if (c == '{') return parseObject(depth);
        if (c == '[') return parseArray(depth);
        if (c == '"') {
            auto text = parseString();
            if (!text) return std::nullopt;
            return JsonValue{std::move(*text)};
        }
        if (consumeWord("null")) return JsonValue{nullptr};
        if (consumeWord("true")) return JsonValue{true};
        if (consumeWord("false")) return JsonValue{false};
        if (c == '-' || (c >= '0' && c <= '9')) return parseNumber();
        return fail("invalid JSON");
    }

    // JSON's number grammar is stricter than from_chars: check it first, then convert.
    std::optional<JsonValue> parseNumber() {
        const std::size_t start = pos_;
        auto digits = [this] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        if (text_[pos_] == '-') ++pos_;
        const std::size_t intStart = pos_;
        const std::size_t intDigits = digits();
        if (intDigits == 0 || (intDigits > 1 && text_[intStart] == '0')) return fail("invalid number");
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (digits() == 0) return fail("invalid number");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (digits() == 0) return fail("invalid number");
        }
        double value = 0;
        const auto [end, failure] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
        if (failure != std::errc{} || end != text_.data() + pos_ || !std::isfinite(value)) {
            return fail("number out of range");
        }
        return JsonValue{value};
    }

    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::optional<std::string> parseString() {
        ++pos_;  // the opening quote
        std::string out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) {
                error_ = "control character in a string";
                return std::nullopt;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) break;
            const char escape = text_[pos_++];
            switch (escape) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = 0;
                    const auto [end, failure] =
                        std::from_chars(text_.data() + pos_, text_.data() + std::min(pos_ + 4, text_.size()), code, 16);
                    if (failure != std::errc{} || end != text_.data() + pos_ + 4 || (code >= 0xD800 && code < 0xE000)) {
                        error_ = "invalid \\u escape in a string";
                        return std::nullopt;
                    }
                    pos_ += 4;
                    appendUtf8(out, code);
                    break;
                }
                default:
                    error_ = "invalid escape in a string";
                    return std::nullopt;
            }
        }
        error_ = "unterminated string";
        return std::nullopt;
    }

    std::optional<JsonValue> parseArray(int depth) {
        ++pos_;
        JsonValue::Array items;
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return JsonValue{std::move(items)};
        }
        while (true) {
            skipSpace();
            auto item = parseValue(depth + 1);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
            skipSpace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == ']') {
                ++pos_;
                return JsonValue{std::move(items)};
            }
            return fail("expected ',' or ']' in an array");
        }
    }

    std::optional<JsonValue> parseObject(int depth) {
        ++pos_;
        JsonValue::Object members;
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return JsonValue{std::move(members)};
        }
        while (true) {
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] != '"') return fail("expected a quoted key in an object");
            auto key = parseString();
            if (!key) return std::nullopt;
            for (const auto& member : members) {
                if (member.first == *key) return fail("duplicate field '" + *key + "'");
            }
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] != ':') return fail("expected ':' after a key");
            ++pos_;
            skipSpace();
            auto value = parseValue(depth + 1);
            if (!value) return std::nullopt;
            members.emplace_back(std::move(*key), std::move(*value));
            skipSpace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                return JsonValue{std::move(members)};
            }
            return fail("expected ',' or '}' in an object");
        }
    }

    std::string_view text_;
    std::string& error_;
    std::size_t pos_ = 0;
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
    return Parser(text, error).parseDocument();
}

void appendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // 17 significant digits round-trip every double; to_chars ignores the locale (the program's
    // Qt side sets LC_NUMERIC from the environment). Integers come out without a fraction.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    out.append(text, result.ptr);
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace corvatune
