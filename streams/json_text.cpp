// JSON keys, numbers and byte strings appended to a std::string (RFC 8259);
// strings come from json_string.h, the same for every writer of JSON.
#include "json_text.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace mird_streams {

void append_json_key(std::string& out, std::string_view key) {
    assert(!out.empty());
    // The last character alone tells whether this is the object's first member: after `{` comes
    // `"a":`, after `{"a":1` comes `,"b":`. So `out` must already hold the opening brace.
    if (out.back() != '{') {
        out += ',';
    }
    out += '"';
    out += key;
    out += "\":";
}

void append_json_number(std::string& out, std::uint64_t value) {
    // The largest value has 20 digits, so to_chars always has room and its error code needs no
    // look.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_json_number(std::string& out, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_json_fixed(std::string& out, double value, int decimals) {
    assert(std::isfinite(value));
    char text[64];
    const int size = std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // snprintf returns the length the whole text needs, even when it had to cut it; 64 or more
    // would make the append read past `text`.
    assert(size > 0 && static_cast<std::size_t>(size) < sizeof text);
    out.append(text, static_cast<std::size_t>(size));
}

void append_json_bool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

void append_json_null(std::string& out) {
    out += "null";
}

void append_json_hex(std::string& out, const unsigned char* bytes, std::size_t size) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < size; ++i) {
        // High half first, so 0x0A gives `0a`; no bytes give `""`.
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 0x0F];
    }
    out += '"';
}

} // namespace mird_streams
