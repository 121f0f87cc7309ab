// Names of any bytes made safe for a terminal, the same way wherever
// mird-inspect prints one in text: printable ASCII kept, a backslash or a
// quote escaped with a backslash, and every other byte (controls, DEL, and
// each byte of UTF-8 or of anything else) as \xHH, so that no byte of a
// name can move the cursor, change colours or reorder the line.
#ifndef MIRD_TEXT_ESCAPED_TEXT_H
#define MIRD_TEXT_ESCAPED_TEXT_H

#include <string>
#include <string_view>

namespace mird_text {

// Appends `bytes` to `out`, escaped.
void append_escaped_text(std::string& out, std::string_view bytes);

// `bytes`, escaped.
std::string escaped_text(std::string_view bytes);

} // namespace mird_text

#endif
