// Names escaped for a terminal (escaped_text.h).
#include "escaped_text.h"

namespace mird_text {

void append_escaped_text(std::string& out, std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

std::string escaped_text(std::string_view bytes) {
    std::string out;
    append_escaped_text(out, bytes);
    return out;
}

} // namespace mird_text
