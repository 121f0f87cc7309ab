// Reporting a block whose header has been read to the caller's `block`
// function (mird_with_events). Internal to the decoder.
#ifndef MIRD_BLOCK_EVENTS_H
#define MIRD_BLOCK_EVENTS_H

#include "decode_state.h"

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

#endif
