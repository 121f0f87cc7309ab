// The constants of the DEFLATE format (RFC 1951 §3.2.5-3.2.7): code counts
// and limits, the length and distance codes' bases and extra bits, and the
// order in which a dynamic header sends the code-length code lengths, and
// the fixed code. Every part of the decoder takes them from here, and so do
// the scan's quick test in containers/, the tests, the fuzzers' reference
// walk and the benchmark's stream builders, so that each table is written
// once.
#ifndef MIRD_DEFLATE_CONSTANTS_H
#define MIRD_DEFLATE_CONSTANTS_H

#include <cstdint>

namespace mird_format {

inline constexpr int MAX_CODE_BITS = 15;       // longest code length
inline constexpr int MAX_LITLEN_CODES = 286;   // literal/length symbols a header may declare
inline constexpr int MAX_DIST_CODES = 30;      // distance symbols a header may declare
inline constexpr int FIXED_LITLEN_CODES = 288; // the fixed code also assigns 286 and 287
inline constexpr int CODE_LENGTH_CODES = 19;   // symbols of the code-length code
inline constexpr int MAX_CODE_LENGTHS = MAX_LITLEN_CODES + MAX_DIST_CODES;

inline constexpr int END_OF_BLOCK = 256; // the literal/length symbol that ends a block
inline constexpr int FIRST_LENGTH_SYMBOL = 257;
inline constexpr int LENGTH_SYMBOLS = 29; // 257..285 have a length
inline constexpr int MIN_MATCH_LENGTH = 3;
inline constexpr int MAX_MATCH_LENGTH = 258; // 227 + 31 extra, or symbol 285
inline constexpr int MAX_DISTANCE = 32768;   // 24577 + 8191 extra

// Dynamic header fields (§3.2.7): HLIT + 257, HDIST + 1 and HCLEN + 4 codes,
// and the widths of HLIT, HDIST, HCLEN and of each code-length code length.
inline constexpr int HLIT_BASE = 257;
inline constexpr int HDIST_BASE = 1;
inline constexpr int HCLEN_BASE = 4;
inline constexpr int HLIT_BITS = 5;
inline constexpr int HDIST_BITS = 5;
inline constexpr int HCLEN_BITS = 4;
inline constexpr int CODELEN_LENGTH_BITS = 3;
static_assert(HCLEN_BASE + (1 << HCLEN_BITS) - 1 == CODE_LENGTH_CODES,
              "a 4-bit HCLEN never exceeds 19 lengths");
static_assert(HLIT_BASE + (1 << HLIT_BITS) - 1 > MAX_LITLEN_CODES,
              "a 5-bit HLIT can declare too many codes");
static_assert(HDIST_BASE + (1 << HDIST_BITS) - 1 > MAX_DIST_CODES,
              "a 5-bit HDIST can declare too many codes");

// Code-length symbols 16, 17 and 18 (§3.2.7): repeat the previous length 3-6
// times (2 extra bits), or give 3-10 (3 extra bits) or 11-138 (7) zeros.
inline constexpr int REPEAT_PREVIOUS = 16;
inline constexpr int REPEAT_ZERO_SHORT = 17;
inline constexpr int REPEAT_ZERO_LONG = 18;
inline constexpr int REPEAT_PREVIOUS_BASE = 3;
inline constexpr int REPEAT_PREVIOUS_EXTRA = 2;
inline constexpr int REPEAT_ZERO_SHORT_BASE = 3;
inline constexpr int REPEAT_ZERO_SHORT_EXTRA = 3;
inline constexpr int REPEAT_ZERO_LONG_BASE = 11;
inline constexpr int REPEAT_ZERO_LONG_EXTRA = 7;
static_assert(REPEAT_ZERO_LONG_BASE + (1 << REPEAT_ZERO_LONG_EXTRA) - 1 == 138);

// The order in which the code-length code lengths are sent.
inline constexpr std::int16_t code_length_order[CODE_LENGTH_CODES] = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Base lengths of the length symbols 257..285, and their extra bits.
inline constexpr std::int16_t length_base[LENGTH_SYMBOLS] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::int8_t length_extra[LENGTH_SYMBOLS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
static_assert(length_base[27] + (1 << length_extra[27]) - 1 == MAX_MATCH_LENGTH);
static_assert(length_base[28] == MAX_MATCH_LENGTH && length_extra[28] == 0);

// Base distances of the distance symbols 0..29, and their extra bits.
inline constexpr std::int32_t distance_base[MAX_DIST_CODES] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::int8_t distance_extra[MAX_DIST_CODES] = {
    0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
static_assert(distance_base[29] + (1 << distance_extra[29]) - 1 == MAX_DISTANCE);

// Each base follows on from the range of the symbol before it.
constexpr bool bases_follow_on() {
    for (int s = 1; s < LENGTH_SYMBOLS - 1; ++s) {
        if (length_base[s] != length_base[s - 1] + (1 << length_extra[s - 1])) {
            return false;
        }
    }
    for (int s = 1; s < MAX_DIST_CODES; ++s) {
        if (distance_base[s] != distance_base[s - 1] + (1 << distance_extra[s - 1])) {
            return false;
        }
    }
    return true;
}
static_assert(bases_follow_on());

// The fixed code (§3.2.6): literal/length code lengths by symbol range, and
// 5 bits for every distance symbol.
inline constexpr int fixed_litlen_length(int symbol) {
    return symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
}
inline constexpr int FIXED_DIST_LENGTH = 5;

} // namespace mird_format

#endif
