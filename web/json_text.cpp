// JSON keys and numbers appended to a std::string (RFC 8259); strings come
// from json_string.h, the same as mird-inspect's.
#include "json_text.h"

#include <cassert>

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
