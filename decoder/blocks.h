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

// Decodes the symbols of one Huffman-coded block up to its end-of-block
// symbol, producing (or in measuring mode, counting) its bytes, and writing
// its trace lines or reporting its tokens (RFC 1951 §3.2.5). Returns 0 at the
// end of the block, or 1, 3, -9 or -10.
int decode_block_symbols(decode_state& state, const code_table& litlen_table,
                         const code_table& dist_table);

} // namespace mird_decoder

#endif
