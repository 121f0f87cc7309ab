// Names escaped for a terminal (escaped_text.h).
#include "escaped_text.h"

#include "utf8.h"

#include <cstdint>

namespace mird_text {

namespace {

// The code point of the well-formed sequence of `size` bytes at `p`.
std::uint32_t code_point(const unsigned char* p, std::size_t size) {
    std::uint32_t c = size == 2 ? p[0] & 0x1Fu : size == 3 ? p[0] & 0x0Fu : p[0] & 0x07u;
    for (std::size_t i = 1; i < size; ++i) {
        c = c << 6 | (p[i] & 0x3Fu);
    }
    return c;
}

// Characters that act when shown rather than show: the C1 controls (0x9B
// is a control sequence introducer), the marks and overrides that reorder a
// line, the line and paragraph separators, the invisible format characters
// and the byte order mark.
bool acts(std::uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
}

void append_hex(std::string& out, unsigned char c) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
}

} // namespace

void append_escaped_text(std::string& out, std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += bytes[at];
            ++at;
            continue;
        }
        if (c >= 0x20 && c < 0x7F) {
            out += bytes[at];
            ++at;
            continue;
        }
        const std::size_t size = c >= 0x80 ? utf8_sequence(bytes, at) : 0;
        if (size > 1 &&
            !acts(code_point(reinterpret_cast<const unsigned char*>(bytes.data() + at), size))) {
            out.append(bytes.data() + at, size);
            at += size;
            continue;
        }
        // A control, a byte of no well-formed sequence, or each byte of a
        // character that acts.
        const std::size_t end = size > 1 ? at + size : at + 1;
        for (; at < end; ++at) {
            append_hex(out, static_cast<unsigned char>(bytes[at]));
        }
    }
}

std::string escaped_text(std::string_view bytes) {
    std::string out;
    append_escaped_text(out, bytes);
    return out;
}

} // namespace mird_text
