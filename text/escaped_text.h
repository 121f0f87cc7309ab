// Names of any bytes made safe for a terminal, the same way wherever
// mird-inspect prints one in text: printable ASCII kept, a backslash or a
// quote escaped with a backslash, the characters of well-formed UTF-8 kept
// (names from containers are decoded to UTF-8 first, name_text.h), and every
// other byte as \xHH: controls, DEL, bytes that are no UTF-8, and each byte
// of a character that acts when shown (C1 controls, bidirectional marks and
// overrides, line separators, invisible format characters), so that no byte
// of a name can move the cursor, change colours or reorder the line.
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
