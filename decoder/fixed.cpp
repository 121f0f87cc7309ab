// Fixed-code blocks (RFC 1951 §3.2.6): the literal/length and distance codes
// are the ones the RFC fixes, so their tables are constants, built once by
// the same builder as every other table, at compile time.
#include "blocks.h"
#include "event_reports.h"

namespace mird_decoder {

namespace {

struct fixed_code_storage {
    std::int16_t litlen_counts[MAX_CODE_BITS + 1];
    std::int16_t litlen_symbols[FIXED_LITLEN_CODES];
    std::int16_t dist_counts[MAX_CODE_BITS + 1];
    std::int16_t dist_symbols[MAX_DIST_CODES];
    int litlen_result;
    int dist_result;
};

constexpr fixed_code_storage make_fixed_code() {
    fixed_code_storage code{};
    std::int16_t lengths[FIXED_LITLEN_CODES] = {};
    for (int symbol = 0; symbol < FIXED_LITLEN_CODES; ++symbol) {
        lengths[symbol] = static_cast<std::int16_t>(fixed_litlen_length(symbol));
    }
    code.litlen_result =
        build_code_table(code.litlen_counts, code.litlen_symbols, lengths, FIXED_LITLEN_CODES);
    for (int symbol = 0; symbol < MAX_DIST_CODES; ++symbol) {
        lengths[symbol] = FIXED_DIST_LENGTH;
    }
    code.dist_result =
        build_code_table(code.dist_counts, code.dist_symbols, lengths, MAX_DIST_CODES);
    return code;
}

constexpr fixed_code_storage fixed_code = make_fixed_code();

// Complete; 286 and 287 decode, and the symbol loop refuses them.
static_assert(fixed_code.litlen_result == 0);
// 30 codes of 5 bits: the patterns 11110 and 11111 have no symbol, so the
// code is incomplete by 2 of 32, that is 2^11 15-bit codes. It is used
// anyway: those patterns read on to 15 bits and fail with -9.
static_assert(fixed_code.dist_result == 1 << 11);

constexpr code_table fixed_litlen{fixed_code.litlen_counts, fixed_code.litlen_symbols};
constexpr code_table fixed_dist{fixed_code.dist_counts, fixed_code.dist_symbols};

} // namespace

int decode_fixed(decode_state& state) {
    if (state.events != nullptr && state.events->block != nullptr) {
        mird_block block = block_record(state);
        if (report_block(state, block) != MIRD_OK) {
            return MIRD_STOPPED;
        }
    }
    state.block_end_bits = static_cast<unsigned>(fixed_litlen_length(END_OF_BLOCK));
    return decode_block_symbols(state, fixed_litlen, fixed_dist);
}

} // namespace mird_decoder
