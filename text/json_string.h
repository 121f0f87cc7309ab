// JSON strings (RFC 8259 §7) of any bytes, the same way wherever mird writes
// JSON: valid UTF-8 is kept, quotes, backslashes and control characters are
// escaped, and every byte that is not part of valid UTF-8 becomes U+FFFD, so
// that the text is always valid JSON (a reader who needs the exact bytes
// gets them elsewhere, in hexadecimal). So that the JSON is also safe to
// look at, the characters that act on a terminal or reorder the text around
// them are written as \uXXXX: C0 controls, DEL, C1 controls
// (U+0080-U+009F), the bidirectional controls (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) and U+2028 and U+2029.
#ifndef MIRD_TEXT_JSON_STRING_H
#define MIRD_TEXT_JSON_STRING_H

#include <string>
#include <string_view>

namespace mird_text {

// Appends `bytes` to `out` as a quoted JSON string.
void append_json_string(std::string& out, std::string_view bytes);

} // namespace mird_text

#endif
