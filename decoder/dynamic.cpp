// Dynamic-code blocks (RFC 1951 §3.2.7): the header sends the literal/length
// and distance code lengths, themselves coded with a code-length code. Reads
// and checks the header, builds both tables, then decodes the block body.
#include "code_table.h"

namespace {

// The order in which the code-length code lengths are sent.
const std::int16_t code_length_order[] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr int CODE_LENGTH_CODES = 19;
constexpr int MAX_CODE_LENGTHS = MAX_LITLEN_CODES + MAX_DIST_CODES;
static_assert(sizeof code_length_order / sizeof code_length_order[0] == CODE_LENGTH_CODES);

} // namespace

int decode_dynamic(decode_state& state) {
    std::int16_t code_lengths[MAX_CODE_LENGTHS];
    // The literal/length table's storage first holds the code-length code.
    std::int16_t litlen_counts[MAX_CODE_BITS + 1];
    std::int16_t litlen_symbols[MAX_LITLEN_CODES];
    std::int16_t dist_counts[MAX_CODE_BITS + 1];
    std::int16_t dist_symbols[MAX_DIST_CODES];
    code_table litlen_table{litlen_counts, litlen_symbols};
    code_table dist_table{dist_counts, dist_symbols};
    static_assert(MAX_LITLEN_CODES >= CODE_LENGTH_CODES, "the code-length code shares storage");

    // All three counts are read before any is checked.
    const int num_litlen = static_cast<int>(read_bits(state, 5)) + 257;
    const int num_dist = static_cast<int>(read_bits(state, 5)) + 1;
    const int num_codelen = static_cast<int>(read_bits(state, 4)) + 4;
    if (num_litlen > MAX_LITLEN_CODES) {
        return MIRD_TOO_MANY_CODES;
    }
    if (num_dist > MAX_DIST_CODES) {
        return MIRD_TOO_MANY_CODES;
    }

    static_assert(4 + 15 == CODE_LENGTH_CODES, "HCLEN + 4 never exceeds 19");
    for (int i = 0; i < num_codelen; ++i) {
        code_lengths[code_length_order[i]] = static_cast<std::int16_t>(read_bits(state, 3));
    }
    for (int i = num_codelen; i < CODE_LENGTH_CODES; ++i) {
        code_lengths[code_length_order[i]] = 0;
    }
    // Only a complete code-length code will do. Nineteen zero lengths build
    // with 0 and pass; the first code length then fails to decode.
    if (build_code_table(litlen_table, code_lengths, CODE_LENGTH_CODES) != 0) {
        return MIRD_BAD_CODELEN_CODE;
    }

    // The literal/length and distance lengths form one sequence, so a repeat
    // may run from one into the other.
    const int total = num_litlen + num_dist;
    int position = 0;
    while (position < total) {
        const int symbol = decode_symbol(state, litlen_table);
        if (symbol < 0) {
            return symbol;
        }
        if (symbol < 16) {
            code_lengths[position++] = static_cast<std::int16_t>(symbol);
            continue;
        }
        std::int16_t fill = 0;
        int repeat = 0;
        if (symbol == 16) {
            // Repeat the previous length 3..6 times.
            if (position == 0) {
                return MIRD_REPEAT_FIRST;
            }
            fill = code_lengths[position - 1];
            repeat = 3 + static_cast<int>(read_bits(state, 2));
        } else if (symbol == 17) {
            // 3..10 zeros.
            repeat = 3 + static_cast<int>(read_bits(state, 3));
        } else {
            // 11..138 zeros.
            assert(symbol == 18);
            repeat = 11 + static_cast<int>(read_bits(state, 7));
        }
        if (repeat > total - position) {
            return MIRD_REPEAT_TOO_LONG;
        }
        for (int i = 0; i < repeat; ++i) {
            code_lengths[position++] = fill;
        }
    }

    // An incomplete code is accepted only when it holds exactly one code,
    // whatever that code's length. Nothing requires a code for symbol 256.
    const int litlen_result = build_code_table(litlen_table, code_lengths, num_litlen);
    if (litlen_result < 0) {
        return MIRD_BAD_LITLEN_CODE;
    }
    if (litlen_result > 0 && num_litlen - litlen_counts[0] != 1) {
        return MIRD_BAD_LITLEN_CODE;
    }
    const int dist_result = build_code_table(dist_table, code_lengths + num_litlen, num_dist);
    if (dist_result < 0) {
        return MIRD_BAD_DISTANCE_CODE;
    }
    if (dist_result > 0 && num_dist - dist_counts[0] != 1) {
        return MIRD_BAD_DISTANCE_CODE;
    }

    return decode_block_symbols(state, litlen_table, dist_table);
}
