// Stored blocks (RFC 1951 §3.2.4): LEN and its one's complement NLEN, then LEN
// bytes copied as they are. Read byte by byte straight from the input, not
// through the bit reader; no trace lines.
#include "decode_state.h"

#include <cstring>

int decode_stored(decode_state& state) {
    // Fewer than 8 bits are held, all from the byte just consumed: dropping
    // them moves to the byte boundary where LEN starts.
    state.bit_buffer = 0;
    state.bit_count = 0;

    // Subtractions, not sums, so that no bound can wrap.
    if (state.input_length - state.input_count < 4) {
        return MIRD_NO_INPUT;
    }
    const unsigned char* const in = state.input;
    const unsigned len_low = in[state.input_count++];
    const unsigned len_high = in[state.input_count++];
    const unsigned len = len_low | len_high << 8;
    if (in[state.input_count++] != (~len & 0xFF)) {
        return MIRD_STORED_LENGTH;
    }
    if (in[state.input_count++] != (~len >> 8 & 0xFF)) {
        return MIRD_STORED_LENGTH;
    }
    if (len > state.input_length - state.input_count) {
        return MIRD_NO_INPUT;
    }

    if (state.output != nullptr) {
        if (len > state.output_capacity - state.output_count) {
            return MIRD_NO_ROOM;
        }
        // The caller's input and output do not overlap, so one block copy
        // is the same as copying byte by byte.
        std::memcpy(state.output + state.output_count, in + state.input_count, len);
        state.output_count += len;
        state.input_count += len;
    } else {
        // Measuring mode skips the data without touching it. The walk from
        // header to header is then a chain of cache misses; compressors
        // write runs of equal-sized stored blocks, so ask for the header a
        // few blocks on, guessing the same size, while this one is handled.
        state.output_count += len;
        state.input_count += len;
        constexpr std::uint64_t blocks_ahead = 8;
        const std::uint64_t guess = blocks_ahead * (std::uint64_t{len} + 5);
        if (guess < state.input_length - state.input_count) {
            __builtin_prefetch(in + state.input_count + guess);
        }
    }
    return MIRD_OK;
}
