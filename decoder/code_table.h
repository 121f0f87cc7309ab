// Canonical prefix codes given by their code lengths (RFC 1951 §3.2.2): the
// table record, its builder, and the bit-at-a-time symbol decoder. The
// builder is constexpr so that the fixed code's tables are made once, at
// compile time (fixed.cpp).
#ifndef MIRD_CODE_TABLE_H
#define MIRD_CODE_TABLE_H

#include "bit_reader.h"
#include "format/deflate_constants.h"
#include "mird.h"

#include <cassert>
#include <cstdint>

namespace mird_decoder {

// The decoder reads the format's names unqualified.
using namespace mird_format;

// A canonical code, held as two borrowed arrays whose storage belongs to
// whoever built the table: a block decoder's locals, or the fixed code's
// constants.
//
// Example: lengths {2, 1, 3, 3} for symbols 0..3 give length_counts[1..3] =
// {1, 1, 2} and sorted_symbols = {1, 0, 2, 3}, that is the codes 0 (symbol
// 1), 10 (symbol 0), 110 (symbol 2) and 111 (symbol 3).
struct code_table {
    // length_counts[len] is the number of symbols with a code of len bits,
    // len = 1..15; length_counts[0] is the number of symbols with no code.
    // MAX_CODE_BITS + 1 entries.
    const std::int16_t* length_counts;
    // The symbols that have a code, by code length and within a length by
    // symbol value: the order of their canonical codes. At least as many
    // entries as symbols were given to the builder.
    const std::int16_t* sorted_symbols;
};

// Builds a table into `length_counts` (MAX_CODE_BITS + 1 entries) and
// `sorted_symbols` (n entries) from `n` code lengths, each 0..15, 0 meaning
// no code. Returns 0 for a complete code or for no codes at all, a negative
// number if the code is over-subscribed, and otherwise (incomplete) the
// positive number of 15-bit codes left unassigned. The caller decides what it
// accepts. sorted_symbols is filled only when the result is 0 or positive
// and some symbol has a code.
constexpr int build_code_table(std::int16_t* length_counts, std::int16_t* sorted_symbols,
                               const std::int16_t* code_lengths, int n) {
    std::int16_t* const counts = length_counts;
    for (int len = 0; len <= MAX_CODE_BITS; ++len) {
        counts[len] = 0;
    }
    for (int symbol = 0; symbol < n; ++symbol) {
        assert(code_lengths[symbol] >= 0 && code_lengths[symbol] <= MAX_CODE_BITS);
        ++counts[code_lengths[symbol]];
    }
    if (counts[0] == n) {
        // No codes at all: accepted, and every decode then fails with -9.
        return 0;
    }

    // `unassigned` counts the codes of length len still free; each free code
    // of one length is two free codes of the next.
    int unassigned = 1;
    for (int len = 1; len <= MAX_CODE_BITS; ++len) {
        unassigned = 2 * unassigned - counts[len];
        if (unassigned < 0) {
            return unassigned;
        }
    }

    // offsets[len]: where the symbols of length len start in sorted_symbols.
    std::int16_t offsets[MAX_CODE_BITS + 1] = {};
    for (int len = 1; len < MAX_CODE_BITS; ++len) {
        offsets[len + 1] = static_cast<std::int16_t>(offsets[len] + counts[len]);
    }
    for (int symbol = 0; symbol < n; ++symbol) {
        const int len = code_lengths[symbol];
        if (len != 0) {
            sorted_symbols[offsets[len]++] = static_cast<std::int16_t>(symbol);
        }
    }
    return unassigned;
}

// Decodes one symbol, reading the code one bit at a time, most significant
// bit first (RFC 1951 §3.1.1). Returns the symbol, or MIRD_BAD_SYMBOL after
// 15 bits that match no code. May leave through input_exhausted.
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
inline int decode_symbol(bit_reader& reader, const code_table& table) {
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

} // namespace mird_decoder

#endif
