// The parts every entry point shares (entry.cpp): setting up a decode state,
// the block loop from the reader's position to the end of the final block
// (RFC 1951 §3.2.3), and writing the counts back.
#ifndef MIRD_STREAM_H
#define MIRD_STREAM_H

#include "blocks.h"

namespace mird_decoder {

// A block the decode begins inside (mird_resume), past its header: its type,
// its BFINAL, and what its body needs. Fields the type does not use are 0.
struct resumed_block {
    int type;                 // MIRD_BLOCK_STORED, _FIXED or _DYNAMIC
    int final;                // 0 or 1
    unsigned stored_left;     // stored: data bytes to come, at most 65535
    const dynamic_code* code; // dynamic: the block's codes, built; else null
};

// Decodes the rest of `block` from the reader's position, its type and
// BFINAL set in the state (resume.cpp): as the block's own decoder does
// after its header.
int decode_resumed_block(decode_state& state, const resumed_block& block);

// A state for decoding `*src_len` bytes at `src` from their first bit into
// `dst` (null: measuring mode), with no trace, no events and no history.
decode_state start_state(unsigned char* dst, const std::uint64_t* dst_len, const unsigned char* src,
                         const std::uint64_t* src_len);

// `events`, or null when it is null or holds only nulls: no events at all,
// which costs nothing.
const mird_events* events_in_use(const mird_events* events);

// Decodes from the reader's position to the end of the final block: first
// the rest of `resumed` if it is given, then block after block, each from
// its header. Returns the result code; reports the failure, if any.
int decode_blocks(decode_state& state, const resumed_block* resumed);

// Writes the counts back, except on the results that leave them untouched,
// and returns `result`.
int finish(const decode_state& state, int result, std::uint64_t* dst_len, std::uint64_t* src_len);

} // namespace mird_decoder

#endif
