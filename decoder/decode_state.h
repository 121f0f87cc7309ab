// The record of one decoding, passed by reference from the entry to the block
// decoders. Internal to the decoder; callers see only mird.h.
#ifndef MIRD_DECODE_STATE_H
#define MIRD_DECODE_STATE_H

#include "bit_reader.h"
#include "mird.h"

#include <cstdint>

namespace mird_decoder {

// One call of the decoder, in its entry's local storage. A hot loop copies
// the fields it needs into locals and copies them back on every return.
struct decode_state {
    // Output buffer, or null in measuring mode, where bytes are only counted.
    unsigned char* output;
    // Size of `output`. Read only when `output` is given; then
    // output_count <= output_capacity at all times.
    std::uint64_t output_capacity;
    // Bytes produced so far in this call, stored or not. Every match
    // distance is checked against it, in both modes.
    std::uint64_t output_count;

    // The stream, read-only. The reader's position in it: reader.next -
    // input bytes have been fetched, which is also the count of bytes
    // consumed (a byte counts as soon as it is fetched, even if only some of
    // its bits are used), and reader.end - input is the input's length.
    const unsigned char* input;
    bit_reader reader;

    // Where the trace goes, or null. A run of literals is counted only within
    // one block (each end of block prints it), so its count lives in the
    // symbol loop.
    mird_trace_writer* trace;

    // The caller's event functions, or null. Never a record of nulls only:
    // the entry turns that into null.
    const mird_events* events;

    // The block being decoded: its index, where its BFINAL bit is, its
    // BTYPE (-1 until the header bits are read), its BFINAL, and the bytes
    // produced before it.
    std::uint64_t block_index;
    std::uint64_t block_bit;
    int block_type;
    int block_final;
    std::uint64_t block_out;
    // For events: the matches of the block and the bytes they produced, set
    // by the symbol loop; and the size of the block's end-of-block code, set
    // by the block decoder from the code lengths. Zero for a stored block.
    std::uint64_t block_matches;
    std::uint64_t block_match_bytes;
    unsigned block_end_bits;
};

inline std::uint64_t input_count(const decode_state& state) {
    return static_cast<std::uint64_t>(state.reader.next - state.input);
}

inline std::uint64_t bit_offset(const decode_state& state) {
    return bit_offset(state.reader, state.input);
}

} // namespace mird_decoder

#endif
