// The bit reader every part of the decoder reads the stream through: data
// elements least significant bit first, one byte fetched at a time and only
// when the held bits fall short (RFC 1951 §3.1.1).
#ifndef MIRD_BIT_READER_H
#define MIRD_BIT_READER_H

#include "format/deflate_constants.h"

#include <bit>
#include <cassert>
#include <cstdint>

namespace mird_decoder {

// The decoder reads the format's names unqualified.
using namespace mird_format;

// Thrown by the reader when it needs a byte past the end of the input, and
// caught only at the decoder's entry, which then returns MIRD_NO_INPUT
// without writing back any count. Every routine in between owns no
// resources, so nothing needs unwinding beyond the stack itself.
struct input_exhausted {};

// Throws input_exhausted. Kept out of line so that the reader's fast path
// stays small.
[[noreturn]] void run_out_of_input();

// A position in the stream. Small enough that a hot loop copies it into
// locals (which the compiler keeps in registers) and copies it back on
// return; the decode state holds one, and header reads go through that one.
//
// `bits` holds the unused bits with a marker 1 just above them, so that it
// is 1 exactly when no bit is held: 0b1'101 holds the three bits 1, 0, 1
// (next bit first, from the right), and no separate count is needed.
//
// Invariants: next <= end; bits != 0; between reads fewer than 8 bits are
// held, all from the byte at next - 1. The reader never fetches a byte
// before a bit of it is needed, so `next` never runs ahead of the bits used.
struct bit_reader {
    const unsigned char* next; // the next byte to fetch
    const unsigned char* end;  // one past the last input byte
    std::uint32_t bits;        // held bits below a marker bit
};

// The longest read of several bits: the 13 extra bits of distance symbols 28
// and 29. With at most 7 bits held, it fetches at most two bytes, so at most
// 7 + 16 bits are ever held, below the marker bit.
inline constexpr int MAX_READ_BITS = 13;
static_assert(distance_extra[MAX_DIST_CODES - 1] == MAX_READ_BITS);
static_assert(7 + 16 < 31, "held bits and the marker bit fit in 32 bits");

inline bit_reader start_reader(const unsigned char* input, std::uint64_t length) {
    return {input, input + length, 1};
}

// Bits held, fetched but not yet used.
inline int held_bits(const bit_reader& reader) {
    return static_cast<int>(std::bit_width(reader.bits)) - 1;
}

// Bits used so far, counted from the first bit of `input`: bit j of byte k
// is 8k + j.
inline std::uint64_t bit_offset(const bit_reader& reader, const unsigned char* input) {
    return static_cast<std::uint64_t>(reader.next - input) * 8 -
           static_cast<std::uint64_t>(held_bits(reader));
}

// Drops the held bits, which moves to the next byte boundary: fewer than 8
// are held between reads, all from the byte just fetched.
inline void align_to_byte(bit_reader& reader) {
    reader.bits = 1;
}

// Returns the next bit of the input.
inline std::uint32_t read_bit(bit_reader& reader) {
    if (reader.bits == 1) {
        if (reader.next == reader.end) {
            run_out_of_input();
        }
        reader.bits = std::uint32_t{*reader.next++} | 0x100;
    }
    const std::uint32_t bit = reader.bits & 1;
    reader.bits >>= 1;
    return bit;
}

// Returns the next `wanted` bits of the input, the first as the least
// significant bit.
inline std::uint32_t read_bits(bit_reader& reader, int wanted) {
    assert(wanted >= 0 && wanted <= MAX_READ_BITS);
    int held = held_bits(reader);
    std::uint32_t accumulated = reader.bits ^ std::uint32_t{1} << static_cast<unsigned>(held);
    while (held < wanted) {
        if (reader.next == reader.end) {
            run_out_of_input();
        }
        accumulated |= std::uint32_t{*reader.next++} << static_cast<unsigned>(held);
        held += 8;
    }
    reader.bits = accumulated >> static_cast<unsigned>(wanted) |
                  std::uint32_t{1} << static_cast<unsigned>(held - wanted);
    return accumulated & ((std::uint32_t{1} << static_cast<unsigned>(wanted)) - 1);
}

} // namespace mird_decoder

#endif
