// The record of one decoding, the bit reader every block decoder reads its
// bits through (RFC 1951 §3.1.1), and the block decoders' interfaces.
// Internal to the decoder; callers see only mird.h.
#ifndef MIRD_DECODE_STATE_H
#define MIRD_DECODE_STATE_H

#include "mird.h"

#include <bit>
#include <cassert>
#include <cstdint>

// One call of `mird`, held in its local storage and passed by reference to
// the block decoders. A hot loop may load the fields it needs into locals
// (which the compiler can keep in registers) and store them back on return.
struct decode_state {
    // Output buffer, or null in measuring mode, where bytes are only counted.
    unsigned char* output;
    // Size of `output`. Read only when `output` is given; then
    // output_count <= output_capacity at all times.
    std::uint64_t output_capacity;
    // Bytes produced so far in this call, stored or not. Every match
    // distance is checked against it, in both modes.
    std::uint64_t output_count;

    // The stream, read-only, `input_length` bytes.
    const unsigned char* input;
    std::uint64_t input_length;
    // Bytes fetched so far, which is also the index of the next byte to
    // fetch. input_count <= input_length at all times. A byte counts as
    // consumed as soon as it is fetched, even if only some of its bits
    // are used.
    std::uint64_t input_count;

    // Bits fetched but not yet used; the next bit is the least significant.
    // Between calls of read_bits, bit_count < 8, so every held bit comes from
    // the byte at input_count - 1 and the bits above bit_count are zero.
    // (The reader itself works on a bit_cursor, below.)
    std::uint32_t bit_buffer;
    int bit_count;

    // Where the trace goes, or null for no trace. A run of literals is
    // counted only within one block (each end of block prints it), so its
    // count lives in the symbol loop, fresh for every block and call.

    trace_writer* trace;
};

// Thrown by read_bits when it needs a byte beyond input_length, and caught
// only in `mird`, which then returns MIRD_NO_INPUT without writing back any
// count. Every routine in between owns no resources, so nothing needs
// unwinding beyond the stack itself.
struct input_exhausted {};

// Throws input_exhausted. Kept out of line so that the bit reader's fast
// path stays small.
[[noreturn]] void run_out_of_input();

// The longest request: 13 extra bits of a distance code. With at most 7 bits
// held between reads, a request fetches at most two bytes, so no more than
// 7 + 16 bits are ever held, below the marker bit of bit_cursor.
inline constexpr int MAX_READ_BITS = 13;
static_assert(7 + 16 < 31, "held bits and the marker bit fit in 32 bits");

// The bit reader, held in a few locals so that a hot loop can keep it in
// registers: load it from the state, read through it, and store it back
// before returning. Bytes are fetched one at a time and only when the held
// bits fall short of a request, so the stream is never read ahead of the
// bits used.
//
// `bits` holds the unused bits with a marker 1 just above them, so that it
// is 1 exactly when no bit is held: 0b1'101 holds the three bits 1, 0, 1
// (next bit first, from the right). No separate count is needed per bit.
struct bit_cursor {
    const unsigned char* next; // the next byte to fetch
    const unsigned char* end;  // one past the last input byte
    std::uint32_t bits;        // held bits below a marker bit; never 0
};

inline bit_cursor load_cursor(const decode_state& state) {
    assert(state.bit_count >= 0 && state.bit_count < 8);
    return {state.input + state.input_count, state.input + state.input_length,
            state.bit_buffer | std::uint32_t{1} << static_cast<unsigned>(state.bit_count)};
}

inline void store_cursor(decode_state& state, const bit_cursor& cursor) {
    const int held = static_cast<int>(std::bit_width(cursor.bits)) - 1;
    assert(held >= 0 && held < 8);
    state.input_count = static_cast<std::uint64_t>(cursor.next - state.input);
    state.bit_count = held;
    state.bit_buffer = cursor.bits ^ std::uint32_t{1} << static_cast<unsigned>(held);
}

// Returns the next bit of the input. Leaves through input_exhausted (caught
// in `mird`) when the input runs out.
inline std::uint32_t read_bit(bit_cursor& cursor) {
    if (cursor.bits == 1) {
        if (cursor.next == cursor.end) {
            run_out_of_input();
        }
        cursor.bits = std::uint32_t{*cursor.next++} | 0x100;
    }
    const std::uint32_t bit = cursor.bits & 1;
    cursor.bits >>= 1;
    return bit;
}

// Returns the next `wanted` bits of the input, the first as the least
// significant bit (RFC 1951 §3.1.1). Leaves through input_exhausted (caught
// in `mird`) when the input runs out.
inline std::uint32_t read_bits(bit_cursor& cursor, int wanted) {
    assert(wanted >= 0 && wanted <= MAX_READ_BITS);
    int held = static_cast<int>(std::bit_width(cursor.bits)) - 1;
    std::uint32_t accumulated = cursor.bits ^ std::uint32_t{1} << static_cast<unsigned>(held);
    while (held < wanted) {
        if (cursor.next == cursor.end) {
            run_out_of_input();
        }
        accumulated |= std::uint32_t{*cursor.next++} << static_cast<unsigned>(held);
        held += 8;
    }
    cursor.bits = accumulated >> static_cast<unsigned>(wanted) |
                  std::uint32_t{1} << static_cast<unsigned>(held - wanted);
    return accumulated & ((std::uint32_t{1} << static_cast<unsigned>(wanted)) - 1);
}

// The same reads through the state itself, for the block headers, where
// speed does not matter. On leaving through input_exhausted the state is
// left as it was, which is fine: `mird` then writes nothing back.
inline std::uint32_t read_bits(decode_state& state, int wanted) {
    bit_cursor cursor = load_cursor(state);
    const std::uint32_t value = read_bits(cursor, wanted);
    store_cursor(state, cursor);
    return value;
}

inline std::uint32_t read_bit(decode_state& state) {
    return read_bits(state, 1);
}

// Block decoders, called by `mird` once the three header bits are read. Each
// returns a result code (mird.h) and may leave through input_exhausted.
int decode_stored(decode_state& state);  // type 0, RFC 1951 §3.2.4
int decode_fixed(decode_state& state);   // type 1, RFC 1951 §3.2.6
int decode_dynamic(decode_state& state); // type 2, RFC 1951 §3.2.7

#endif
