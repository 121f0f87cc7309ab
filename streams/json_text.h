// Pieces of JSON text (RFC 8259) appended to a std::string, for the records
// of records.h and the page module's answers: keys, numbers, booleans, null,
// hexadecimal byte strings, and (from mird_text's json_string.h) strings of
// any bytes.
#ifndef MIRD_STREAMS_JSON_TEXT_H
#define MIRD_STREAMS_JSON_TEXT_H

#include "json_string.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mird_streams {

// `"key":` for a key that needs no escapes, preceded by a comma unless it
// follows an opening brace.
void append_json_key(std::string& out, std::string_view key);

void append_json_number(std::string& out, std::uint64_t value);
void append_json_number(std::string& out, std::int64_t value);
// `value` with `decimals` digits after the point ("2.5000"); `value` must be
// finite, as JSON has no word for the others.
void append_json_fixed(std::string& out, double value, int decimals);
void append_json_bool(std::string& out, bool value);
void append_json_null(std::string& out);
// `"0a1b..."`: the bytes in lowercase hexadecimal, for bytes that are not
// UTF-8 and for raw fields.
void append_json_hex(std::string& out, const unsigned char* bytes, std::size_t size);

} // namespace mird_streams

#endif
