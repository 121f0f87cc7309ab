// JSON strings, keys and numbers appended to a std::string (RFC 8259 §7 for
// the string escapes).
#include "json_text.h"

#include <cassert>

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            // \u00XX for every control character keeps one rule for all.
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

void append_json_key(std::string& out, std::string_view key) {
    assert(!out.empty());
    if (out.back() != '{') {
        out += ',';
    }
    out += '"';
    out += key;
    out += "\":";
}

void append_json_number(std::string& out, std::uint64_t value) {
    out += std::to_string(value);
}

void append_json_number(std::string& out, std::int64_t value) {
    out += std::to_string(value);
}

void append_json_bool(std::string& out, bool value) {
    out += value ? "true" : "false";
}
