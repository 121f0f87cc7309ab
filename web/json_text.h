// Pieces of JSON text (RFC 8259) for the records and answers of the page's
// module: strings with their escapes, keys, numbers and booleans.
#ifndef MIRD_WEB_JSON_TEXT_H
#define MIRD_WEB_JSON_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

// Appends `text` as a JSON string: quoted, with '"', '\\' and the control
// characters escaped. Bytes from 0x80 up are copied as they are, so UTF-8
// stays UTF-8; a name that is not UTF-8 gets its bytes below 0x80 escaped
// and the rest copied, and a reader may replace them.
void append_json_string(std::string& out, std::string_view text);

// `"key":` for a key that needs no escapes, preceded by a comma unless it
// follows the opening brace.
void append_json_key(std::string& out, std::string_view key);

void append_json_number(std::string& out, std::uint64_t value);
void append_json_number(std::string& out, std::int64_t value);
void append_json_bool(std::string& out, bool value);

#endif
