// Pieces of JSON text (RFC 8259) for the records and answers of the page's
// module: keys, numbers and booleans, and (from json_string.h) strings.
#ifndef MIRD_WEB_JSON_TEXT_H
#define MIRD_WEB_JSON_TEXT_H

#include "json_string.h"

#include <cstdint>
#include <string>
#include <string_view>

// `"key":` for a key that needs no escapes, preceded by a comma unless it
// follows the opening brace.
void append_json_key(std::string& out, std::string_view key);

void append_json_number(std::string& out, std::uint64_t value);
void append_json_number(std::string& out, std::int64_t value);
void append_json_bool(std::string& out, bool value);

#endif
