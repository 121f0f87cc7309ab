// Reporting to the caller's event functions (mird_with_events): a block
// whose header has been read, a block that ended well, and why decoding
// stopped. Internal to the decoder.
#ifndef MIRD_EVENT_REPORTS_H
#define MIRD_EVENT_REPORTS_H

#include "decode_state.h"

namespace mird_decoder {

// The fields every block type has, for a header that ends at the reader's
// position; the type's own fields are left 0.
inline mird_block block_record(const decode_state& state) {
    mird_block block{};
    block.index = state.block_index;
    block.bit = state.block_bit;
    block.header_bits = bit_offset(state) - state.block_bit;
    block.out = state.block_out;
    block.final = state.block_final;
    block.type = state.block_type;
    return block;
}

// Calls the caller's `block` function, which must be set. Returns
// MIRD_STOPPED if it asks to stop, otherwise MIRD_OK.
inline int report_block(const decode_state& state, const mird_block& block) {
    assert(state.events != nullptr && state.events->block != nullptr);
    if (state.events->block(state.events->context, &block) != 0) {
        return MIRD_STOPPED;
    }
    return MIRD_OK;
}

// Tells the caller's `failure` function, if there is one, why decoding
// stopped.
inline void report_failure(const decode_state& state, int result, std::uint64_t bit) {
    if (state.events == nullptr || state.events->failure == nullptr) {
        return;
    }
    const mird_failure failure{result, state.block_type, state.block_index, state.block_bit, bit};
    state.events->failure(state.events->context, &failure);
}

// Tells the caller's `block_end` function, if there is one, that the block
// just decoded ended well. Returns MIRD_STOPPED if it asks to stop.
inline int report_block_end(const decode_state& state) {
    if (state.events == nullptr || state.events->block_end == nullptr) {
        return MIRD_OK;
    }
    const std::uint64_t out_bytes = state.output_count - state.block_out;
    mird_block_end end{};
    end.index = state.block_index;
    end.bit = bit_offset(state);
    end.out_bytes = out_bytes;
    end.matches = state.block_matches;
    end.literals = state.block_type == MIRD_BLOCK_STORED ? 0 : out_bytes - state.block_match_bytes;
    end.final = state.block_final;
    end.end_bits = state.block_end_bits;
    if (state.events->block_end(state.events->context, &end) != 0) {
        return MIRD_STOPPED;
    }
    return MIRD_OK;
}

} // namespace mird_decoder

#endif
