// The decoder's entry points: each sets up a decode state, reads each block
// header (RFC 1951 §3.2.3) and hands the block to its decoder until the final
// block is done or decoding fails, then writes the counts back.
#include "blocks.h"
#include "event_reports.h"
#include "trace_writer.h"

#include <cstdio>
#include <unistd.h>

using namespace mird_decoder;

namespace {

decode_state start_state(unsigned char* dst, const std::uint64_t* dst_len, const unsigned char* src,
                         const std::uint64_t* src_len) {
    decode_state state{};
    state.output = dst;
    state.output_capacity = *dst_len;
    state.output_count = 0;
    state.input = src;
    state.reader = start_reader(src, *src_len);
    state.trace = nullptr;
    state.events = nullptr;
    state.block_type = -1;
    return state;
}

// The block loop. The reader throws input_exhausted from any depth below; it
// is caught here and nowhere else.
int decode_stream(decode_state& state) {
    int result = MIRD_OK;
    try {
        for (;;) {
            state.block_bit = bit_offset(state);
            state.block_type = -1;
            state.block_out = state.output_count;
            state.block_matches = 0;
            state.block_match_bytes = 0;
            state.block_end_bits = 0;
            const std::uint32_t is_final = read_bits(state.reader, 1);
            const std::uint32_t block_type = read_bits(state.reader, 2);
            state.block_final = static_cast<int>(is_final);
            state.block_type = static_cast<int>(block_type);
            if (block_type == MIRD_BLOCK_STORED) {
                result = decode_stored(state);
            } else if (block_type == MIRD_BLOCK_FIXED) {
                result = decode_fixed(state);
            } else if (block_type == MIRD_BLOCK_DYNAMIC) {
                result = decode_dynamic(state);
            } else {
                result = MIRD_RESERVED_BLOCK;
            }
            if (result == MIRD_OK) {
                result = report_block_end(state);
            }
            if (result != MIRD_OK || is_final == 1) {
                break;
            }
            ++state.block_index;
        }
    } catch (const input_exhausted&) {
        // Every bit of the input was read: the reader fetches a byte only
        // once the bits it holds are used up.
        report_failure(state, MIRD_NO_INPUT,
                       static_cast<std::uint64_t>(state.reader.end - state.input) * 8);
        return MIRD_NO_INPUT;
    }
    if (result != MIRD_OK && result != MIRD_STOPPED) {
        report_failure(state, result, bit_offset(state));
    }
    return result;
}

// Writes the counts back, except on the results that leave them untouched.
int finish(const decode_state& state, int result, std::uint64_t* dst_len, std::uint64_t* src_len) {
    if (result != MIRD_NO_ROOM && result != MIRD_NO_INPUT) {
        *dst_len = state.output_count;
        *src_len = input_count(state);
    }
    return result;
}

// Room for the trace of the form that writes to standard output: small,
// because it sits on the caller's stack, whatever that stack's size.
constexpr std::size_t STDOUT_TRACE_BUFFER = 4096;

} // namespace

int mird_traced(unsigned char* dst, std::uint64_t* dst_len, const unsigned char* src,
                std::uint64_t* src_len, mird_trace_writer* trace) {
    decode_state state = start_state(dst, dst_len, src, src_len);
    // A writer without room for a line gets nothing.
    if (trace != nullptr && !trace_writer_ready(*trace)) {
        trace = nullptr;
    }
    state.trace = trace;
    return finish(state, decode_stream(state), dst_len, src_len);
}

int mird_with_events(unsigned char* dst, std::uint64_t* dst_len, const unsigned char* src,
                     std::uint64_t* src_len, const mird_events* events) {
    decode_state state = start_state(dst, dst_len, src, src_len);
    // A record of nulls only is no events at all, and costs nothing.
    if (events != nullptr &&
        (events->block != nullptr || events->literal != nullptr || events->match != nullptr ||
         events->block_end != nullptr || events->failure != nullptr)) {
        state.events = events;
    }
    return finish(state, decode_stream(state), dst_len, src_len);
}

int mird(unsigned char* dst, std::uint64_t* dst_len, const unsigned char* src,
         std::uint64_t* src_len) {
    // Whatever the caller has buffered in stdio goes out ahead of the trace.
    std::fflush(stdout);
    char buffer[STDOUT_TRACE_BUFFER];
    mird_trace_writer writer;
    mird_trace_init(&writer, STDOUT_FILENO, buffer, sizeof buffer);
    const int result = mird_traced(dst, dst_len, src, src_len, &writer);
    mird_trace_flush(&writer);
    return result;
}
