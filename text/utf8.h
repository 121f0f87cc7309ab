// UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing
// above U+10FFFF. Names inside containers may hold any bytes; these tell
// which are text.
#ifndef MIRD_TEXT_UTF8_H
#define MIRD_TEXT_UTF8_H

#include <cstddef>
#include <string_view>

namespace mird_text {

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at
// bytes[at], or 0 if none starts there. `at` must be below bytes.size().
std::size_t utf8_sequence(std::string_view bytes, std::size_t at);

// Whether all of `bytes` is well-formed UTF-8.
bool is_utf8(std::string_view bytes);

} // namespace mird_text

#endif
