// Buffered standard output and the pieces reports are made of (output.h).
#include "output.h"

#include "escaped_text.h"
#include "json_string.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace mird_inspect {

namespace {

// Reports go out in writes of 1 MiB; a token listing is tens of bytes a line.
constexpr std::size_t OUTPUT_BUFFER_SIZE = std::size_t{1} << 20;
// Static, because the writer goes on using this memory between calls until the last flush.
char output_buffer[OUTPUT_BUFFER_SIZE];
mird_trace_writer writer;
bool writer_ready = false;

} // namespace

// Sets the writer up on first use. The functions below reach it through here, so its capacity and
// fill count are valid before they are read.
mird_trace_writer& standard_output() {
    if (!writer_ready) {
        mird_trace_init(&writer, STDOUT_FILENO, output_buffer, sizeof output_buffer);
        writer_ready = true;
    }
    return writer;
}

void put(std::string_view text) {
    mird_trace_writer& w = standard_output();
    // Compares the room left, since a sum of used and size could wrap. Text that fits exactly is
    // copied too and leaves a full buffer, which waits for the next write or flush.
    if (w.capacity - w.used >= text.size()) {
        // A JSON record comes whole, some hundreds of bytes.
        std::memcpy(w.text + w.used, text.data(), text.size());
        w.used += text.size();
        return;
    }
    mird_trace_write(&w, text.data(), text.size());
}

void put_char(char c) {
    mird_trace_writer& w = standard_output();
    // Flushes only when a byte finds no room, so the last bytes of a report stay in the buffer
    // until flush_output is called.
    if (w.used == w.capacity) {
        mird_trace_flush(&w);
    }
    w.text[w.used++] = c;
}

void put_u64(std::uint64_t value) {
    // Large enough for the 20 digits of the largest 64-bit number, so to_chars cannot run out of
    // room and its error code is not looked at.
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
    // A value wider than the column is printed whole, not cut: "42" in width 6 gets four spaces,
    // "1234567" gets none.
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
    // Digits come out lowest first and are printed backwards below: 0x1f with 4 digits is stored
    // as f, 1, 0, 0 and reads "001f". The body runs at least once, so 0 prints as "0" even when
    // `digits` is 0.
    do {
        text[n++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value != 0 || n < digits);
    while (n > 0) {
        put_char(text[--n]);
    }
}

void put_json_string(std::string_view bytes) {
    std::string text;
    mird_text::append_json_string(text, bytes);
    put(text);
}

void put_quoted_text(std::string_view bytes) {
    put_char('"');
    put_escaped_text(bytes);
    put_char('"');
}

void put_escaped_text(std::string_view bytes) {
    put(mird_text::escaped_text(bytes));
}

int flush_output() {
    return mird_trace_flush(&standard_output());
}

void report_out_of_memory(const std::string& file) {
    flush_output();
    std::fprintf(stderr, "mird-inspect: %s: out of memory\n",
                 mird_text::escaped_text(file).c_str());
}

} // namespace mird_inspect
