// Buffered standard output and the pieces reports are made of (output.h).
#include "output.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// Reports go out in writes of 1 MiB; a token listing is tens of bytes a line.
constexpr std::size_t OUTPUT_BUFFER_SIZE = std::size_t{1} << 20;
char output_buffer[OUTPUT_BUFFER_SIZE];
mird_trace_writer writer;
bool writer_ready = false;

} // namespace

mird_trace_writer& standard_output() {
    if (!writer_ready) {
        mird_trace_init(&writer, STDOUT_FILENO, output_buffer, sizeof output_buffer);
        writer_ready = true;
    }
    return writer;
}

void put(std::string_view text) {
    mird_trace_writer& w = standard_output();
    if (w.capacity - w.used >= text.size()) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            w.text[w.used + i] = text[i];
        }
        w.used += text.size();
        return;
    }
    mird_trace_write(&w, text.data(), text.size());
}

void put_char(char c) {
    mird_trace_writer& w = standard_output();
    if (w.used == w.capacity) {
        mird_trace_flush(&w);
    }
    w.text[w.used++] = c;
}

void put_u64(std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void put_i64(std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void put_fixed(double value, int decimals) {
    if (!std::isfinite(value)) {
        put("-");
        return;
    }
    char text[64];
    const int size = std::snprintf(text, sizeof text, "%.*f", decimals, value);
    put(std::string_view(text, static_cast<std::size_t>(size)));
}

void put_padded(std::string_view value, int width) {
    for (int i = static_cast<int>(value.size()); i < width; ++i) {
        put_char(' ');
    }
    put(value);
}

void put_padded_u64(std::uint64_t value, int width) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put_padded(std::string_view(digits, static_cast<std::size_t>(end - digits)), width);
}

void put_hex(std::uint64_t value, int digits) {
    char text[17];
    int n = 0;
    do {
        text[n++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value != 0 || n < digits);
    while (n > 0) {
        put_char(text[--n]);
    }
}

namespace {

// The length of the valid UTF-8 sequence starting at bytes[at], or 0 if
// none starts there (RFC 3629: no overlong forms, no surrogates, at most
// U+10FFFF).
std::size_t utf8_sequence(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned lead = byte(at);
    std::size_t size = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // up to U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() - at < size) {
        return 0;
    }
    if (byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < size; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return size;
}

} // namespace

bool is_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = utf8_sequence(bytes, at);
        if (size == 0) {
            return false;
        }
        at += size;
    }
    return true;
}

void put_json_string(std::string_view bytes) {
    put_char('"');
    for (std::size_t at = 0; at < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        const std::size_t size = utf8_sequence(bytes, at);
        if (size == 0) {
            put("\xEF\xBF\xBD"); // U+FFFD for a byte that is not UTF-8
            ++at;
            continue;
        }
        if (size > 1) {
            put(bytes.substr(at, size));
        } else if (c == '"') {
            put("\\\"");
        } else if (c == '\\') {
            put("\\\\");
        } else if (c == '\n') {
            put("\\n");
        } else if (c == '\t') {
            put("\\t");
        } else if (c == '\r') {
            put("\\r");
        } else if (c < 0x20 || c == 0x7F) {
            put("\\u00");
            put_hex(c, 2);
        } else {
            put_char(static_cast<char>(c));
        }
        at += size;
    }
    put_char('"');
}

void put_quoted_text(std::string_view bytes) {
    put_char('"');
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            put_char('\\');
            put_char(ch);
        } else if (c >= 0x20 && c < 0x7F) {
            put_char(ch);
        } else {
            put("\\x");
            put_hex(c, 2);
        }
    }
    put_char('"');
}

int flush_output() {
    return mird_trace_flush(&standard_output());
}
