// JSON strings of any bytes (json_string.h).
#include "json_string.h"

#include "utf8.h"

namespace mird_text {

namespace {

// The code point of the well-formed sequence of `size` bytes at bytes[at].
char32_t code_point(std::string_view bytes, std::size_t at, std::size_t size) {
    static constexpr unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t u = static_cast<unsigned char>(bytes[at]) & lead_bits[size];
    for (std::size_t i = 1; i < size; ++i) {
        u = u << 6 | (static_cast<unsigned char>(bytes[at + i]) & 0x3Fu);
    }
    return u;
}

// Characters that are valid in a JSON string but act on a terminal or on
// the text around them when the JSON is viewed: the C1 controls (U+009B is
// a CSI, as ESC [ is), the bidirectional marks, embeddings, overrides and
// isolates, which reorder what follows them, and the line and paragraph
// separators, which end a line in some viewers and in JavaScript before
// ES2019.
bool unsafe_to_show(char32_t u) {
    return (u >= 0x80 && u <= 0x9F) || u == 0x061C || u == 0x200E || u == 0x200F ||
           (u >= 0x2028 && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

} // namespace

void append_json_string(std::string& out, std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = utf8_sequence(bytes, at);
        if (size == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD for a byte that is not UTF-8
            ++at;
            continue;
        }
        const char32_t u = code_point(bytes, at, size);
        if (u == '"') {
            out += "\\\"";
        } else if (u == '\\') {
            out += "\\\\";
        } else if (u == '\n') {
            out += "\\n";
        } else if (u == '\t') {
            out += "\\t";
        } else if (u == '\r') {
            out += "\\r";
        } else if (u < 0x20 || u == 0x7F || unsafe_to_show(u)) {
            // Every such character is in the Basic Multilingual Plane: four
            // digits hold it.
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += hex[(u >> shift) & 15];
            }
        } else {
            out.append(bytes.substr(at, size));
        }
        at += size;
    }
    out += '"';
}

} // namespace mird_text
