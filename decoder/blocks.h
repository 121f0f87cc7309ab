// The block decoders, one per block type (RFC 1951 §3.2.3), and the symbol
// loop the two Huffman-coded kinds share. The entry calls them once a block's
// three header bits are read; each returns a result code (mird.h) and may
// leave through input_exhausted when the input runs out.
#ifndef MIRD_BLOCKS_H
#define MIRD_BLOCKS_H

#include "code_table.h"
#include "decode_state.h"

namespace mird_decoder {

int decode_stored(decode_state& state);  // type 0, RFC 1951 §3.2.4: 0, 1, 2, 3 or -2
int decode_fixed(decode_state& state);   // type 1, RFC 1951 §3.2.6: as the symbol loop
int decode_dynamic(decode_state& state); // type 2, RFC 1951 §3.2.7: 3, -3 to -9, or as the loop

// The parts of a block after its header, for the block decoders above and for
// a decode that begins inside a block (resume.cpp).

// Copies (or in measuring mode, counts) the next `len` bytes of the input as
// a stored block's data, from a byte boundary. Returns 0, 1 or 2.
int copy_stored_data(decode_state& state, unsigned len);

// Decodes a fixed-code block's symbols from the reader's position: as the
// symbol loop.
int decode_fixed_symbols(decode_state& state);

// A dynamic block's two codes, built from their lengths into storage of their
// own, and the size of the end-of-block code (0 when symbol 256 has none).
struct dynamic_code {
    std::int16_t litlen_counts[MAX_CODE_BITS + 1];
    std::int16_t litlen_symbols[MAX_LITLEN_CODES];
    std::int16_t dist_counts[MAX_CODE_BITS + 1];
    std::int16_t dist_symbols[MAX_DIST_CODES];
    unsigned end_bits;
};

// Builds `code` from `num_litlen` literal/length code lengths followed by
// `num_dist` distance code lengths, each 0..15, in one array. Returns 0, or
// -7 or -8 for a code a block header may not send.
int build_dynamic_code(dynamic_code& code, const std::int16_t* code_lengths, int num_litlen,
                       int num_dist);

// Decodes the symbols of a dynamic block with `code` from the reader's
// position: as the symbol loop.
int decode_dynamic_symbols(decode_state& state, const dynamic_code& code);

// Decodes the symbols of one Huffman-coded block up to its end-of-block
// symbol, producing (or in measuring mode, counting) its bytes, and writing
// its trace lines or reporting its tokens (RFC 1951 §3.2.5). Returns 0 at the
// end of the block, or 1, 3, -9 or -10.
int decode_block_symbols(decode_state& state, const code_table& litlen_table,
                         const code_table& dist_table);

} // namespace mird_decoder

#endif
