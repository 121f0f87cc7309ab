// Canonical prefix codes given by their code lengths (RFC 1951 §3.2.2): the
// table record, its builder, the bit-at-a-time symbol decoder, and the symbol
// loop that decodes a block body with two such tables.
#ifndef MIRD_CODE_TABLE_H
#define MIRD_CODE_TABLE_H

#include "decode_state.h"

#include <cstdint>

inline constexpr int MAX_CODE_BITS = 15;       // longest code length
inline constexpr int MAX_LITLEN_CODES = 286;   // literal/length symbols a header may declare
inline constexpr int MAX_DIST_CODES = 30;      // distance symbols a header may declare
inline constexpr int FIXED_LITLEN_CODES = 288; // the fixed code also assigns 286 and 287

// A canonical code, held as two borrowed arrays whose storage belongs to the
// block decoder that builds the table.
//
// Example: lengths {2, 1, 3, 3} for symbols 0..3 give length_counts[1..3] =
// {1, 1, 2} and sorted_symbols = {1, 0, 2, 3}, that is the codes 0 (symbol
// 1), 10 (symbol 0), 110 (symbol 2) and 111 (symbol 3).
struct code_table {
    // length_counts[len] is the number of symbols with a code of len bits,
    // len = 1..15; length_counts[0] is the number of symbols with no code.
    // MAX_CODE_BITS + 1 entries.
    std::int16_t* length_counts;
    // The symbols that have a code, by code length and within a length by
    // symbol value: the order of their canonical codes. At least as many
    // entries as symbols were given to the builder.
    std::int16_t* sorted_symbols;
};

// Builds `table` from `n` code lengths (each 0..15, 0 meaning no code).
// Returns 0 for a complete code or for no codes at all, a negative number if
// the code is over-subscribed, and otherwise (incomplete) the positive number
// of 15-bit codes left unassigned. The caller decides what it accepts.
int build_code_table(code_table& table, const std::int16_t* code_lengths, int n);

// Decodes one symbol, reading the code one bit at a time, most significant
// bit first (RFC 1951 §3.1.1), through a decode_state or a bit_cursor.
// Returns the symbol, or MIRD_BAD_SYMBOL after 15 bits that match no code.
// May leave through input_exhausted.
//
// The codes of one length are consecutive integers starting at first_code,
// so after len bits the code is one of them exactly when
// 0 <= code - first_code < length_counts[len]. The walk keeps only that
// difference: code and first_code both double at each step, and first_code
// also moves past the codes of the length just tried:
//   offset = code - first_code;  next offset = 2 * (offset - count) + bit.
// Example, lengths {2, 1, 3, 3}: bits 1, 1, 0 give offsets 1 (count 1: no),
// 2 * 0 + 1 = 1 (count 1: no), 2 * 0 + 0 = 0 (count 2: yes), so the symbol
// is sorted_symbols[1 + 1 + 0] = 2, the code 110.
template <typename Reader>
inline int decode_symbol(Reader& reader, const code_table& table) {
    const std::int16_t* const counts = table.length_counts;
    int offset = 0;   // code - first_code for the current length
    int position = 0; // where the symbols of the current length start in sorted_symbols
#pragma GCC unroll 15
    for (int len = 1; len <= MAX_CODE_BITS; ++len) {
        offset += static_cast<int>(read_bit(reader));
        const int count = counts[len];
        if (offset < count) {
            return table.sorted_symbols[position + offset];
        }
        position += count;
        offset = (offset - count) * 2;
    }
    return MIRD_BAD_SYMBOL;
}

// Decodes the symbols of one Huffman-coded block up to its end-of-block
// symbol, producing (or in measuring mode, counting) its bytes and writing
// its trace lines (RFC 1951 §3.2.5). Returns 0 at end of block, or 1, -9 or
// -10. May leave through input_exhausted.
int decode_block_symbols(decode_state& state, const code_table& litlen_table,
                         const code_table& dist_table);

#endif
