// Standard output for mird-inspect: one buffered writer (the decoder's trace
// writer, on a buffer of its own) and the pieces every report is made of:
// text, decimal numbers, fixed-point numbers and JSON strings. A failed
// write is remembered, and reported once at the end.
#ifndef MIRD_INSPECT_OUTPUT_H
#define MIRD_INSPECT_OUTPUT_H

#include "mird.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mird_inspect {

// The process's standard output, buffered.
mird_trace_writer& standard_output();

void put(std::string_view text);
void put_char(char c);
void put_u64(std::uint64_t value);
void put_i64(std::int64_t value);
// `value` with `decimals` digits after the point ("2.50"), or "-" for a
// value that is not finite.
void put_fixed(double value, int decimals);
// `value` right-aligned in `width` columns.
void put_padded(std::string_view value, int width);
void put_padded_u64(std::uint64_t value, int width);
// Lowercase hexadecimal, zero-padded to `digits`.
void put_hex(std::uint64_t value, int digits);

// A JSON string of any bytes, as json_string.h writes them: valid UTF-8
// kept, every other byte U+FFFD.
void put_json_string(std::string_view bytes);
// `bytes` in text output, between quotes and escaped as escaped_text.h
// says: printable ASCII as it is, anything else as \xHH, and a backslash or
// quote escaped.
void put_quoted_text(std::string_view bytes);
// The same without the quotes, for a file name that starts a line.
void put_escaped_text(std::string_view bytes);

// Writes out everything buffered; returns 0 or the errno of the first
// failed write.
int flush_output();

// "mird-inspect: FILE: out of memory" on standard error, after what the
// report has buffered.
void report_out_of_memory(const std::string& file);

} // namespace mird_inspect

#endif
