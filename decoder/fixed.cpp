// Fixed-code blocks (RFC 1951 §3.2.6): the literal/length and distance codes
// are the ones the RFC fixes, built afresh for every block.
#include "code_table.h"

int decode_fixed(decode_state& state) {
    std::int16_t code_lengths[FIXED_LITLEN_CODES];
    std::int16_t litlen_counts[MAX_CODE_BITS + 1];
    std::int16_t litlen_symbols[FIXED_LITLEN_CODES];
    std::int16_t dist_counts[MAX_CODE_BITS + 1];
    std::int16_t dist_symbols[MAX_DIST_CODES];
    code_table litlen_table{litlen_counts, litlen_symbols};
    code_table dist_table{dist_counts, dist_symbols};

    // Literal/length lengths: 0-143 8 bits, 144-255 9, 256-279 7, 280-287 8.
    int symbol = 0;
    for (; symbol < 144; ++symbol) {
        code_lengths[symbol] = 8;
    }
    for (; symbol < 256; ++symbol) {
        code_lengths[symbol] = 9;
    }
    for (; symbol < 280; ++symbol) {
        code_lengths[symbol] = 7;
    }
    for (; symbol < FIXED_LITLEN_CODES; ++symbol) {
        code_lengths[symbol] = 8;
    }
    // Complete; 286 and 287 decode, and the symbol loop refuses them.
    build_code_table(litlen_table, code_lengths, FIXED_LITLEN_CODES);

    // Distances: 30 codes of 5 bits. The patterns 11110 and 11111 have no
    // symbol, so the builder reports the code incomplete; it is used anyway.
    for (symbol = 0; symbol < MAX_DIST_CODES; ++symbol) {
        code_lengths[symbol] = 5;
    }
    build_code_table(dist_table, code_lengths, MAX_DIST_CODES);

    return decode_block_symbols(state, litlen_table, dist_table);
}
