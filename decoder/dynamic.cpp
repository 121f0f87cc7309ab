// Dynamic-code blocks (RFC 1951 §3.2.7): the header sends the literal/length
// and distance code lengths, themselves coded with a code-length code. Reads
// and checks the header, builds both tables, then decodes the block body.
#include "blocks.h"
#include "event_reports.h"

namespace mird_decoder {

namespace {

// The header as sent, for the caller's `block` function.
int report_dynamic_header(const decode_state& state, int num_litlen, int num_dist, int num_codelen,
                          const std::int16_t* codelen_lengths, const std::int16_t* code_lengths) {
    mird_block block = block_record(state);
    block.hlit = static_cast<unsigned>(num_litlen - HLIT_BASE);
    block.hdist = static_cast<unsigned>(num_dist - HDIST_BASE);
    block.hclen = static_cast<unsigned>(num_codelen - HCLEN_BASE);
    for (int symbol = 0; symbol < CODE_LENGTH_CODES; ++symbol) {
        block.codelen_lengths[symbol] = static_cast<unsigned char>(codelen_lengths[symbol]);
    }
    for (int symbol = 0; symbol < num_litlen; ++symbol) {
        block.litlen_lengths[symbol] = static_cast<unsigned char>(code_lengths[symbol]);
    }
    for (int symbol = 0; symbol < num_dist; ++symbol) {
        block.dist_lengths[symbol] = static_cast<unsigned char>(code_lengths[num_litlen + symbol]);
    }
    return report_block(state, block);
}

} // namespace

int decode_dynamic(decode_state& state) {
    bit_reader& reader = state.reader;
    std::int16_t code_lengths[MAX_CODE_LENGTHS];
    // The code-length code's own lengths, kept apart for the block event.
    std::int16_t codelen_lengths[CODE_LENGTH_CODES];
    // The literal/length table's storage first holds the code-length code.
    std::int16_t litlen_counts[MAX_CODE_BITS + 1];
    std::int16_t litlen_symbols[MAX_LITLEN_CODES];
    std::int16_t dist_counts[MAX_CODE_BITS + 1];
    std::int16_t dist_symbols[MAX_DIST_CODES];
    static_assert(MAX_LITLEN_CODES >= CODE_LENGTH_CODES, "the code-length code shares storage");

    // All three counts are read before any is checked.
    const int num_litlen = static_cast<int>(read_bits(reader, HLIT_BITS)) + HLIT_BASE;
    const int num_dist = static_cast<int>(read_bits(reader, HDIST_BITS)) + HDIST_BASE;
    const int num_codelen = static_cast<int>(read_bits(reader, HCLEN_BITS)) + HCLEN_BASE;
    if (num_litlen > MAX_LITLEN_CODES) {
        return MIRD_TOO_MANY_CODES;
    }
    if (num_dist > MAX_DIST_CODES) {
        return MIRD_TOO_MANY_CODES;
    }

    for (int i = 0; i < num_codelen; ++i) {
        codelen_lengths[code_length_order[i]] =
            static_cast<std::int16_t>(read_bits(reader, CODELEN_LENGTH_BITS));
    }
    for (int i = num_codelen; i < CODE_LENGTH_CODES; ++i) {
        codelen_lengths[code_length_order[i]] = 0;
    }
    // Only a complete code-length code will do. Nineteen zero lengths build
    // with 0 and pass; the first code length then fails to decode.
    if (build_code_table(litlen_counts, litlen_symbols, codelen_lengths, CODE_LENGTH_CODES) != 0) {
        return MIRD_BAD_CODELEN_CODE;
    }
    const code_table codelen_table{litlen_counts, litlen_symbols};

    // The literal/length and distance lengths form one sequence, so a repeat
    // may run from one into the other.
    const int total = num_litlen + num_dist;
    int position = 0;
    while (position < total) {
        const int symbol = decode_symbol(reader, codelen_table);
        if (symbol < 0) {
            return symbol;
        }
        if (symbol < REPEAT_PREVIOUS) {
            code_lengths[position++] = static_cast<std::int16_t>(symbol);
            continue;
        }
        std::int16_t fill = 0;
        int repeat = 0;
        if (symbol == REPEAT_PREVIOUS) {
            // The previous length 3..6 times.
            if (position == 0) {
                return MIRD_REPEAT_FIRST;
            }
            fill = code_lengths[position - 1];
            repeat =
                REPEAT_PREVIOUS_BASE + static_cast<int>(read_bits(reader, REPEAT_PREVIOUS_EXTRA));
        } else if (symbol == REPEAT_ZERO_SHORT) {
            // 3..10 zeros.
            repeat = REPEAT_ZERO_SHORT_BASE +
                     static_cast<int>(read_bits(reader, REPEAT_ZERO_SHORT_EXTRA));
        } else {
            // 11..138 zeros.
            assert(symbol == REPEAT_ZERO_LONG);
            repeat =
                REPEAT_ZERO_LONG_BASE + static_cast<int>(read_bits(reader, REPEAT_ZERO_LONG_EXTRA));
        }
        if (repeat > total - position) {
            return MIRD_REPEAT_TOO_LONG;
        }
        for (int i = 0; i < repeat; ++i) {
            code_lengths[position++] = fill;
        }
    }

    if (state.events != nullptr && state.events->block != nullptr) {
        if (report_dynamic_header(state, num_litlen, num_dist, num_codelen, codelen_lengths,
                                  code_lengths) != MIRD_OK) {
            return MIRD_STOPPED;
        }
    }

    // An incomplete code is accepted only when it holds exactly one code,
    // whatever that code's length; a code with no codes at all builds with
    // 0 and is accepted too, and every symbol read with it then fails with
    // -9. Nothing requires a code for symbol 256.
    const int litlen_result =
        build_code_table(litlen_counts, litlen_symbols, code_lengths, num_litlen);
    if (litlen_result < 0) {
        return MIRD_BAD_LITLEN_CODE;
    }
    if (litlen_result > 0 && num_litlen - litlen_counts[0] != 1) {
        return MIRD_BAD_LITLEN_CODE;
    }
    const int dist_result =
        build_code_table(dist_counts, dist_symbols, code_lengths + num_litlen, num_dist);
    if (dist_result < 0) {
        return MIRD_BAD_DISTANCE_CODE;
    }
    if (dist_result > 0 && num_dist - dist_counts[0] != 1) {
        return MIRD_BAD_DISTANCE_CODE;
    }

    state.block_end_bits = static_cast<unsigned>(code_lengths[END_OF_BLOCK]);
    return decode_block_symbols(state, code_table{litlen_counts, litlen_symbols},
                                code_table{dist_counts, dist_symbols});
}

} // namespace mird_decoder
