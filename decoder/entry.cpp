// The entry point `mird`: sets up the decode state, reads each block header
// (RFC 1951 §3.2.3) and hands the block to its decoder until the final block
// is done or decoding fails.
#include "decode_state.h"

#include <cstdio>
#include <unistd.h>

void run_out_of_input() {
    throw input_exhausted{};
}

int mird(unsigned char* dst, std::uint64_t* dst_len, const unsigned char* src,
         std::uint64_t* src_len, trace_writer* trace) {
    decode_state state{};
    state.output = dst;
    state.output_capacity = *dst_len;
    state.output_count = 0;
    state.input = src;
    state.input_length = *src_len;
    state.input_count = 0;
    state.bit_buffer = 0;
    state.bit_count = 0;
    state.trace = trace;

    int result = MIRD_OK;
    // read_bits throws input_exhausted from any depth below; it is caught
    // here and nowhere else.
    try {
        for (;;) {
            const std::uint32_t is_final = read_bits(state, 1);
            const std::uint32_t block_type = read_bits(state, 2);
            if (block_type == 0) {
                result = decode_stored(state);
            } else if (block_type == 1) {
                result = decode_fixed(state);
            } else if (block_type == 2) {
                result = decode_dynamic(state);
            } else {
                result = MIRD_RESERVED_BLOCK;
            }
            if (result != MIRD_OK || is_final == 1) {
                break;
            }
        }
    } catch (const input_exhausted&) {
        return MIRD_NO_INPUT;
    }

    if (result <= 0) {
        *dst_len = state.output_count;
        *src_len = state.input_count;
    }
    return result;
}

int mird(unsigned char* dst, std::uint64_t* dst_len, const unsigned char* src,
         std::uint64_t* src_len) {
    // Whatever the caller has buffered in stdio goes out ahead of the trace.
    std::fflush(stdout);
    trace_writer writer; // 64 KiB of stack, for this call only
    trace_init(writer, STDOUT_FILENO);
    const int result = mird(dst, dst_len, src, src_len, &writer);
    trace_flush(writer);
    return result;
}
