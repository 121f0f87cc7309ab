// Where a failed decode stopped, as a byte and a bit within it: the position
// of the last bit the decoder read, so that the byte named is one the stream
// has. A failure after `bits` bits read (bits 0 .. bits-1 of the DEFLATE
// data, least significant bit of each byte first, RFC 1951 section 3.1.1)
// names bit bits-1; a failure before any bit was read names bit 0.
#ifndef MIRD_STREAMS_FAILURE_POSITION_H
#define MIRD_STREAMS_FAILURE_POSITION_H

#include <cstdint>

namespace mird_streams {

// The index of the last bit read, or 0 when none was.
constexpr std::uint64_t last_bit_read(std::uint64_t bits) {
    return bits == 0 ? 0 : bits - 1;
}

// The byte of the DEFLATE data holding the last bit read.
constexpr std::uint64_t last_bit_byte(std::uint64_t bits) {
    return last_bit_read(bits) / 8;
}

// That bit's place within its byte, 0 (least significant) to 7.
constexpr std::uint64_t last_bit_in_byte(std::uint64_t bits) {
    return last_bit_read(bits) % 8;
}

static_assert(last_bit_byte(72) == 8 && last_bit_in_byte(72) == 7);
static_assert(last_bit_byte(0) == 0 && last_bit_in_byte(0) == 0);
static_assert(last_bit_byte(73) == 9 && last_bit_in_byte(73) == 0);

} // namespace mird_streams

#endif
