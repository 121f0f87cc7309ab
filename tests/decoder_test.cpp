// The decoder as a caller sees it: for each stream, the result, the counts
// written back (or not), the bytes inflated and the token trace, in
// measuring mode and into a buffer.
#include "stream_builder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <pthread.h>

namespace {

constexpr std::uint64_t ALL = ~std::uint64_t{0}; // consumed: the whole input

struct decode_case {
    const char* name;
    bytes input;
    std::optional<std::uint64_t> capacity; // empty: measuring mode
    int result;
    std::uint64_t produced; // ignored on 1 and 2, where no count is written
    std::uint64_t consumed; // ALL for the input's size
    std::string trace;
    std::string output_hex = {}; // checked when a buffer is given and the result is 0 or below
};

bytes build(const std::function<void(bit_writer&)>& write) {
    bit_writer w;
    write(w);
    return w.out;
}

bytes filled(std::size_t n, unsigned char value) {
    return bytes(n, value);
}

// ---- The cases ----
//
// Beside each hex fixture, an account of its bits, one field a line, in the
// order the decoder reads them. DEFLATE takes each byte from its least
// significant bit up (RFC 1951 §3.1.1), so an account first gives each byte's
// bits in that order: 4B = 0100 1011 reads as 11010010. The fields are then
// cut from that string, left to right. A Huffman code is sent most
// significant bit first, so its bits read as the code itself; every other
// field (BFINAL, BTYPE, HLIT, HDIST, HCLEN, code-length code lengths, extra
// bits) is sent least significant bit first, so its value is its bits read
// right to left: BTYPE read as 10 is 01, fixed codes. A stored block's LEN
// and NLEN are whole bytes, 16-bit numbers sent low byte first.
//
// The fixed code (§3.2.6): literal bytes 0-143 are 00110000 + byte (8 bits),
// 144-255 are 110010000 + byte - 144 (9 bits); symbols 256-279 are 0000000 +
// symbol - 256 (7 bits), so end of block (256) is 0000000 and length symbol
// 257 is 0000001; 280-287 are 11000000 + symbol - 280 (8 bits). A distance
// code is the distance symbol in 5 bits. Lengths and distances follow the
// tables of §3.2.5 (deflate_constants.h): length symbols 257-264 are lengths
// 3-10, 265-284 take 1 to 5 extra bits, 285 is 258; distance symbols 0-3 are
// distances 1-4, and 4-29 take 1 to 13 extra bits.

std::vector<decode_case> entry_and_stored_cases() {
    return {
        {"empty_input", {}, {}, 2, 0, 0, ""},
        // 03 00 = 11000000 00000000: BFINAL 1, BTYPE 01 (fixed), 0000000 end of block;
        // done at bit 10, the 6 bits left in the second byte unread.
        {"empty_fixed_block", from_hex("03 00"), {}, 0, 0, 2, ""},
        // 07 = 11100000: BFINAL 1, BTYPE 11, reserved: -1 after 3 bits.
        {"reserved_type_final", from_hex("07"), {}, -1, 0, 1, ""},
        // 06 = 01100000: BFINAL 0, BTYPE 11, reserved: -1 whether final or not.
        {"reserved_type_not_final", from_hex("06"), {}, -1, 0, 1, ""},
        // 00 = 00000000: BFINAL 0, BTYPE 00 (stored), 00000 padding; LEN 00 00 = 0,
        // NLEN FF FF. Not final, so a second block header is read from byte 5, which is
        // not there: 2.
        {"non_final_block_then_end", from_hex("00 00 00 FF FF"), {}, 2, 0, 0, ""},
        // 02 = 01000000: BFINAL 0, BTYPE 01 (fixed), then 00000 of the first code, which
        // matches nothing yet (fixed codes have 7 to 9 bits) when the input ends: 2.
        {"fixed_header_then_end", from_hex("02"), {}, 2, 0, 0, ""},
        // 03 00 as in empty_fixed_block; the stream ends in byte 2, so AA BB are not read.
        {"trailing_bytes_not_consumed", from_hex("03 00 AA BB"), {}, 0, 0, 2, ""},
        // 01 = 10000000: BFINAL 1, BTYPE 00 (stored), 00000 padding; LEN 00 00 = 0,
        // NLEN FF FF; no data. Done, 5 bytes consumed.
        {"empty_stored", from_hex("01 00 00 FF FF"), {}, 0, 0, 5, ""},
        // 01 05 00 FA FF 68 65 6C 6C 6F, the first byte 01 = 10000000:
        //   1         BFINAL: the last block
        //   00        BTYPE 00: stored
        //   00000     padding to the byte boundary
        //   05 00     LEN 5
        //   FA FF     NLEN, the one's complement of LEN
        //   68 65 6C 6C 6F  the 5 bytes of data, "hello"; done, 10 bytes consumed
        {"stored_hello", from_hex("01 05 00 FA FF 68 65 6C 6C 6F"), {}, 0, 5, 10, ""},
        // The same stream into exactly 5 bytes, and into 4, where the data does not fit:
        // the block's 5 bytes are checked against the room left before any is copied.
        {"stored_hello_into_5", from_hex("01 05 00 FA FF 68 65 6C 6C 6F"), 5, 0, 5, 10, "",
         "68 65 6C 6C 6F"},
        {"stored_hello_into_4", from_hex("01 05 00 FA FF 68 65 6C 6C 6F"), 4, 1, 0, 0, ""},
        // As stored_hello, but NLEN's first byte is FB, not FA (the complement of 05):
        // -2 with 4 bytes consumed, because each length byte counts as consumed once read.
        {"stored_first_complement_wrong",
         from_hex("01 05 00 FB FF 68 65 6C 6C 6F"),
         {},
         -2,
         0,
         4,
         ""},
        // NLEN's second byte is FE, not FF (the complement of 00): -2 after 5 bytes.
        {"stored_second_complement_wrong",
         from_hex("01 05 00 FA FE 68 65 6C 6C 6F"),
         {},
         -2,
         0,
         5,
         ""},
        // 01 = 10000000: BFINAL 1, BTYPE 00, padding; LEN 05 00, then only the first
        // byte of NLEN: 2 (LEN and NLEN are read as a whole, 4 bytes or none).
        {"stored_length_fields_short", from_hex("01 05 00 FA"), {}, 2, 0, 0, ""},
        // LEN 5 and NLEN as in stored_hello, then 2 of the 5 data bytes: 2.
        {"stored_data_short", from_hex("01 05 00 FA FF 68 69"), {}, 2, 0, 0, ""},
        // F9 = 10011111: BFINAL 1, BTYPE 00, and the 5 bits up to the byte boundary are
        // 11111, skipped unchecked; LEN 00 00 = 0, NLEN FF FF. Done, 5 bytes consumed.
        {"stored_header_bits_rest_ignored", from_hex("F9 00 00 FF FF"), {}, 0, 0, 5, ""},
        // Two stored blocks, bytes 0-6 and 7-12:
        //   00 = 00000000: BFINAL 0, BTYPE 00, 00000 padding; LEN 02 00 = 2, NLEN FD FF;
        //        data 61 62, "ab"
        //   01 = 10000000: BFINAL 1, BTYPE 00, 00000 padding; LEN 01 00 = 1, NLEN FE FF;
        //        data 63, "c"; done, 13 bytes consumed, 3 produced in 3 of room
        {"two_stored_blocks", from_hex("00 02 00 FD FF 61 62 01 01 00 FE FF 63"), 3, 0, 3, 13, "",
         "61 62 63"},
    };
}

std::vector<decode_case> symbol_loop_cases() {
    return {
        // 4B 04 00 = 11010010 00100000 00000000 (README.md walks it too):
        //   1         BFINAL: the last block
        //   10        BTYPE 01: fixed codes
        //   10010001  literal 0x61 'a'
        //   0000000   256: end of block; done at bit 18, 6 bits of padding unread
        {"one_literal", from_hex("4B 04 00"), {}, 0, 1, 3, "(L, 1)\n"},
        {"one_literal_into_1", from_hex("4B 04 00"), 1, 0, 1, 3, "(L, 1)\n", "61"},
        // 4B 4C 84 01 00 = 11010010 00110010 00100001 10000000 00000000:
        //   1         BFINAL: the last block
        //   10        BTYPE 01: fixed codes
        //   10010001  literal 0x61 'a'
        //   10010001  literal 0x61 'a'
        //   0000110   262: length 8
        //   00000     distance symbol 0: distance 1, so the match copies the byte it
        //             has just written, eight more 'a's
        //   0000000   256: end of block; done at bit 38
        {"ten_a", from_hex("4B 4C 84 01 00"), {}, 0, 10, 5, "(L, 2)\n(M, 8, 1)\n"},
        // 4B 4C 02 41 00 = 11010010 00110010 01000000 10000010 00000000:
        //   1         BFINAL: the last block
        //   10        BTYPE 01: fixed codes
        //   10010001  literal 0x61 'a'
        //   10010010  literal 0x62 'b'
        //   0000010   258: length 4
        //   00001     distance symbol 1: distance 2, less than the length: "ab" twice
        //   0000000   256: end of block; done at bit 38
        {"overlapping_match", from_hex("4B 4C 02 41 00"), 6, 0, 6, 5, "(L, 2)\n(M, 4, 2)\n",
         "61 62 61 62 61 62"},
        // The same stream into 5 bytes: "ab" fits, the match of 4 does not (1), and
        // the trace already shows it. Into 1 byte, 'b' finds no room.
        {"match_finds_no_room", from_hex("4B 4C 02 41 00"), 5, 1, 0, 0, "(L, 2)\n(M, 4, 2)\n"},
        {"literal_finds_no_room", from_hex("4B 4C 02 41 00"), 1, 1, 0, 0, ""},
        // 03 02 00 = 11000000 01000000 00000000:
        //   1         BFINAL: the last block
        //   10        BTYPE 01: fixed codes
        //   0000001   257: length 3
        //   00000     distance symbol 0: distance 1, with no byte produced yet: -10
        //             at bit 15
        {"match_before_any_byte", from_hex("03 02 00"), {}, -10, 0, 2, "(M, 3, 1)\n"},
        // 4B 04 42 00 = 11010010 00100000 01000010 00000000:
        //   1         BFINAL: the last block
        //   10        BTYPE 01: fixed codes
        //   10010001  literal 0x61 'a'
        //   0000001   257: length 3
        //   00001     distance symbol 1: distance 2, with 1 byte produced: -10 at bit 23
        {"match_one_too_far", from_hex("4B 04 42 00"), {}, -10, 1, 3, "(L, 1)\n(M, 3, 2)\n"},
        // 4B 1C 03 = 11010010 00111000 11000000:
        //   1         BFINAL: the last block
        //   10        BTYPE 01: fixed codes
        //   10010001  literal 0x61 'a'
        //   11000110  286, which the fixed code has but no length: -9 at bit 19
        {"symbol_286", from_hex("4B 1C 03"), {}, -9, 1, 3, ""},
        {"symbol_287",
         build([](bit_writer& w) {
             fixed_header(w, true);
             fixed_symbol(w, 287); // 11000111: a code, but no length: -9
         }),
         {},
         -9,
         0,
         ALL,
         ""},
        // 4A 04 2C 09 00 = 01010010 00100000 00110100 10010000 00000000:
        //   0         BFINAL: not the last block
        //   10        BTYPE 01: fixed codes
        //   10010001  literal 0x61 'a'
        //   0000000   256: end of block, which ends the run of one literal
        //   1         BFINAL: the last block
        //   10        BTYPE 01: fixed codes
        //   10010010  literal 0x62 'b'
        //   0000000   256: end of block; done at bit 36
        {"run_per_block", from_hex("4A 04 2C 09 00"), {}, 0, 2, 5, "(L, 1)\n(L, 1)\n"},
        // CB 1E F9 00 00 = 11010011 01111000 10011111 00000000 00000000:
        //   1         BFINAL: the last block
        //   10        BTYPE 01: fixed codes
        //   10011011  literal 0x6B 'k'
        //   11000100  284: length 227 + 5 extra bits
        //   11111     extra 31: 227 + 31 = 258, which the RFC's table gives to 285 alone
        //             (284 stops at 257 there); taken as the sum, as zlib does
        //   00000     distance symbol 0: distance 1
        //   0000000   256: end of block; done at bit 36
        {"length_284_all_extra_bits",
         from_hex("CB 1E F9 00 00"),
         {},
         0,
         259,
         5,
         "(L, 1)\n(M, 258, 1)\n"},
        {"length_285",
         build([](bit_writer& w) {
             fixed_header(w, true);
             fixed_symbol(w, 'a');
             fixed_symbol(w, 285); // 11000101: length 258, no extra bits
             w.code(0, 5);         // distance symbol 0: distance 1
             fixed_symbol(w, 256);
         }),
         {},
         0,
         259,
         ALL,
         "(L, 1)\n(M, 258, 1)\n"},
        {"fixed_distance_30",
         build([](bit_writer& w) {
             fixed_header(w, true);
             fixed_symbol(w, 'a');
             fixed_symbol(w, 257);
             w.code(0x1E, 5); // 11110: no distance symbol
             w.bits(0, 10);   // read on to 15 bits before giving up
         }),
         {},
         -9,
         1,
         ALL,
         ""},
        {"distance_32768_after_stored",
         build([](bit_writer& w) {
             stored_block(w, false, filled(32768, 0x55)); // 32768 bytes to reach back over
             fixed_header(w, true);
             fixed_symbol(w, 257); // length 3
             w.code(29, 5);        // distance symbol 29
             w.bits(0x1FFF, 13);   // all extra bits: 24577 + 8191 = 32768, the longest
             fixed_symbol(w, 256);
         }),
         {},
         0,
         32771,
         ALL,
         "(M, 3, 32768)\n"},
        {"distance_32768_one_byte_short",
         build([](bit_writer& w) {
             stored_block(w, false, filled(32767, 0x55)); // one byte fewer
             fixed_header(w, true);
             fixed_symbol(w, 257); // length 3
             w.code(29, 5);        // distance 32768, as above: -10 before the block ends
             w.bits(0x1FFF, 13);
         }),
         {},
         -10,
         32767,
         ALL,
         "(M, 3, 32768)\n"},
        {"distance_counts_every_earlier_block",
         build([](bit_writer& w) {
             // 32767 bytes in a stored block and 1 in a fixed one: the match of the
             // third block reaches back into the first.
             stored_block(w, false, filled(32767, 0x55));
             fixed_header(w, false);
             fixed_symbol(w, 'x');
             fixed_symbol(w, 256);
             fixed_header(w, true);
             fixed_symbol(w, 257); // length 3
             w.code(29, 5);        // distance 32768, as above
             w.bits(0x1FFF, 13);
             fixed_symbol(w, 256);
         }),
         {},
         0,
         32771,
         ALL,
         "(L, 1)\n(M, 3, 32768)\n"},
        {"literal_run_split_by_stored_block", build([](bit_writer& w) {
             fixed_header(w, false);
             fixed_symbol(w, 'a');
             fixed_symbol(w, 256);
             stored_block(w, false, {'b'});
             fixed_header(w, true);
             fixed_symbol(w, 'c');
             fixed_symbol(w, 256);
         }),
         3, 0, 3, ALL, "(L, 1)\n(L, 1)\n", "61 62 63"},
    };
}

// Lengths for the repeat cases: symbols 0, 97, 256 and 257 get 2 bits (a
// complete literal/length code, 258 lengths); what follows them goes to the
// distance code.
std::vector<length_item> four_two_bit_litlen_codes() {
    return {
        {2},       // symbol 0
        {18, 85},  // 11 + 85 = 96 zeros: symbols 1-96
        {2},       // symbol 97, 'a'
        {18, 127}, // 138 zeros: 98-235
        {18, 9},   // 20 zeros: 236-255
        {2},       // symbol 256
        {2},       // symbol 257, the last literal/length length
    };
}

std::vector<decode_case> dynamic_cases() {
    std::vector<decode_case> cases = {
        // F5 00 00 = 10101111 00000000 00000000:
        //   1         BFINAL: the last block
        //   01        BTYPE 10: dynamic codes
        //   01111     HLIT 30: 287 literal/length codes, one more than the 286 allowed
        //   00000     HDIST 0: 1 distance code
        //   0000      HCLEN 0: 4 code-length code lengths
        // All three counts are read before any is checked: -3 at bit 17.
        {"too_many_litlen_codes", from_hex("F5 00 00"), {}, -3, 0, 3, ""},
        // ED 1E 00 = 10110111 01111000 00000000:
        //   1         BFINAL: the last block
        //   01        BTYPE 10: dynamic codes
        //   10111     HLIT 29: 286 literal/length codes, the most allowed
        //   01111     HDIST 30: 31 distance codes, one more than the 30 allowed
        //   0000      HCLEN 0: 4 code-length code lengths; -3 at bit 17
        {"too_many_distance_codes", from_hex("ED 1E 00"), {}, -3, 0, 3, ""},
        // 05 00 02 00 = 10100000 00000000 01000000 00000000:
        //   1         BFINAL: the last block
        //   01        BTYPE 10: dynamic codes
        //   00000     HLIT 0: 257 literal/length codes
        //   00000     HDIST 0: 1 distance code
        //   0000      HCLEN 0: 4 code-length code lengths, for symbols 16, 17, 18, 0
        //   100 000 000 000  lengths 1, 0, 0, 0: one code of one bit, 0 for 16, and 1
        //             unused. One code is not enough here: the code-length code must
        //             be complete, -4 at bit 29
        {"codelen_code_incomplete", from_hex("05 00 02 00"), {}, -4, 0, ALL, ""},
        // 05 00 92 00 = 10100000 00000000 01001001 00000000: as above to bit 17, then
        //   100 100 100 000  lengths 1, 1, 1, 0 for 16, 17, 18, 0: three codes of one
        //             bit, one more than there are: -4 at bit 29
        {"codelen_code_over_subscribed", from_hex("05 00 92 00"), {}, -4, 0, ALL, ""},
        // 05 00 02 24 = 10100000 00000000 01000000 00100100: as above to bit 17, then
        //   100 000 000 100  lengths 1, 0, 0, 1 for 16, 17, 18, 0: the code-length code
        //             is 0 for symbol 0 and 1 for 16
        //   1         16: repeat the previous length, but there is none: -5 at bit 30
        {"repeat_before_any_length", from_hex("05 00 02 24"), {}, -5, 0, ALL, ""},
        // 05 00 80 E4 FF 1F = 10100000 00000000 00000001 00100111 11111111 11111000:
        // as above to bit 17 (258 lengths to send: 257 + 1), then
        //   000 000 100 100  lengths 0, 0, 1, 1 for 16, 17, 18, 0: the code-length code
        //             is 0 for symbol 0 and 1 for 18
        //   1 1111111  18, extra 127: 11 + 127 = 138 zeros, lengths 0-137
        //   1 1111111  18, extra 127: 138 more, but only 120 are left: -6 at bit 45
        {"repeat_past_the_end", from_hex("05 00 80 E4 FF 1F"), {}, -6, 0, ALL, ""},
        // 05 00 00 00 00 00 = 10100000, then 40 zero bits: as above to bit 17, then
        //   000 000 000 000  lengths 0, 0, 0, 0 for 16, 17, 18, 0, and the 15 not sent
        //             are 0 too: a code-length code with no codes, accepted
        //   000000000000000  the first code length: 15 bits match no code, -9 at bit 44
        {"codelen_code_empty", from_hex("05 00 00 00 00 00"), {}, -9, 0, ALL, ""},
        // The same cut after byte 3: the input ends 3 bits into the first code length.
        {"codelen_code_empty_input_short", from_hex("05 00 00 00"), {}, 2, 0, 0, ""},
    };
    // One literal/length code (256 alone) and one distance code are
    // accepted whatever their length; only the one pattern decodes.
    for (const int len : {1, 7, 15}) {
        cases.push_back({"single_eob_code",
                         build([len](bit_writer& w) {
                             dynamic_header(w, true, litlen_lengths({{256, len}}), {len});
                             w.code(0, len); // end of block: the all-zero code
                         }),
                         {},
                         0,
                         0,
                         ALL,
                         ""});
        cases.push_back({"single_eob_code_other_pattern",
                         build([len](bit_writer& w) {
                             dynamic_header(w, true, litlen_lengths({{256, len}}), {len});
                             w.code(1, len);      // no code
                             w.bits(0, 15 - len); // read up to 15 bits
                         }),
                         {},
                         -9,
                         0,
                         ALL,
                         ""});
    }
    cases.push_back({"litlen_two_codes_incomplete",
                     build([](bit_writer& w) {
                         // 'a' = 00 and 256 = 01; 10 and 11 have no symbol.
                         dynamic_header(w, true, litlen_lengths({{'a', 2}, {256, 2}}), {1});
                     }),
                     {},
                     -7,
                     0,
                     ALL,
                     ""});
    cases.push_back(
        {"litlen_over_subscribed",
         build([](bit_writer& w) {
             dynamic_header(w, true, litlen_lengths({{'a', 1}, {'b', 1}, {256, 1}}), {1});
         }),
         {},
         -7,
         0,
         ALL,
         ""});
    cases.push_back({"distance_over_subscribed",
                     build([](bit_writer& w) {
                         dynamic_header(w, true, litlen_lengths({{'a', 1}, {256, 1}}), {1, 1, 1});
                     }),
                     {},
                     -8,
                     0,
                     ALL,
                     ""});
    cases.push_back({"distance_two_codes_incomplete",
                     build([](bit_writer& w) {
                         dynamic_header(w, true, litlen_lengths({{'a', 1}, {256, 1}}), {2, 2});
                     }),
                     {},
                     -8,
                     0,
                     ALL,
                     ""});
    // litlen: 'a' = 0, 256 = 10, 257 = 11; no distance codes at all.
    cases.push_back(
        {"no_distance_codes_then_a_match",
         build([](bit_writer& w) {
             dynamic_header(w, true, litlen_lengths({{'a', 1}, {256, 2}, {257, 2}}), {0});
             w.code(0, 1);  // 'a'
             w.code(3, 2);  // 257: length 3, no extra bits
             w.bits(0, 15); // the distance decode reads 15 bits in vain
         }),
         {},
         -9,
         1,
         ALL,
         ""});
    // A literal/length code with no codes at all builds and is accepted;
    // its first symbol then reads 15 bits in vain.
    cases.push_back({"no_literal_length_codes",
                     build([](bit_writer& w) {
                         dynamic_header(w, true, litlen_lengths({}), {1});
                         w.bits(0, 15); // no code matches
                     }),
                     {},
                     -9,
                     0,
                     ALL,
                     ""});
    cases.push_back({"no_end_of_block_code",
                     build([](bit_writer& w) {
                         dynamic_header(w, true, litlen_lengths({{'a', 1}, {'b', 1}}), {1});
                         w.code(0, 1); // 'a'
                         w.code(1, 1); // 'b'
                         // The 4 bits of padding that end the last byte read as
                         // four more 'a's; then the input ends.
                     }),
                     {},
                     2,
                     0,
                     0,
                     ""});
    // Code 16 at the first distance length repeats the last literal/length
    // length: distances 0-3 all get 2 bits.
    cases.push_back({"repeat_from_litlen_into_distance", build([](bit_writer& w) {
                         std::vector<length_item> items = four_two_bit_litlen_codes();
                         items.push_back({16, 0}); // 3 more 2s: distance symbols 0-2
                         items.push_back({2});     // distance symbol 3
                         dynamic_header(w, true, 258, 4, items);
                         w.code(1, 2); // 'a'
                         w.code(3, 2); // 257: length 3
                         w.code(0, 2); // distance symbol 0: distance 1
                         w.code(2, 2); // 256
                     }),
                     4, 0, 4, ALL, "(L, 1)\n(M, 3, 1)\n", "61 61 61 61"});
    cases.push_back({"repeat_crosses_past_the_distance_lengths",
                     build([](bit_writer& w) {
                         std::vector<length_item> items = four_two_bit_litlen_codes();
                         items.push_back({16, 0}); // 3 repeats, 2 lengths left
                         dynamic_header(w, true, 258, 2, items);
                     }),
                     {},
                     -6,
                     0,
                     ALL,
                     ""});
    // Zeros from 17 run from the last literal/length length into the
    // distance lengths.
    cases.push_back({"zeros_from_litlen_into_distance",
                     build([](bit_writer& w) {
                         const std::vector<length_item> items = {
                             {18, 86},  // 97 zeros: symbols 0-96
                             {1},       // 'a'
                             {18, 127}, // 138 zeros: 98-235
                             {18, 9},   // 20 zeros: 236-255
                             {1},       // 256
                             {17, 0},   // 3 zeros: 257, distances 0 and 1
                             {1},       // distance 2
                         };
                         dynamic_header(w, true, 258, 3, items);
                         w.code(0, 1); // 'a'
                         w.code(1, 1); // 256
                     }),
                     {},
                     0,
                     1,
                     ALL,
                     "(L, 1)\n"});
    return cases;
}

std::vector<decode_case> all_cases() {
    std::vector<decode_case> cases = entry_and_stored_cases();
    for (auto* more : {symbol_loop_cases, dynamic_cases}) {
        for (decode_case& c : more()) {
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

void expect_outcome(const decode_case& c, const decode_outcome& got, const char* mode) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.trace, c.trace);
    if (c.result > 0) {
        // Neither count is written back.
        EXPECT_EQ(got.produced, c.capacity.value_or(UNTOUCHED));
        EXPECT_EQ(got.consumed, c.input.size());
        return;
    }
    EXPECT_EQ(got.produced, c.produced);
    EXPECT_EQ(got.consumed, c.consumed == ALL ? c.input.size() : c.consumed);
}

// Names the case in test output instead of dumping its bytes.
void PrintTo(const decode_case& c, std::ostream* os) {
    *os << c.name;
}

class Decoder : public testing::TestWithParam<decode_case> {};

TEST_P(Decoder, ResultCountsTraceAndOutput) {
    const decode_case& c = GetParam();
    const decode_outcome got = run_mird(c.input, c.capacity);
    expect_outcome(c, got, c.capacity ? "into the given buffer" : "measuring");
    if (c.capacity && c.result <= 0) {
        EXPECT_EQ(got.output, from_hex(c.output_hex));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Decoder, testing::ValuesIn(all_cases()), [](const auto& info) {
    return std::string(info.param.name) + "_" + std::to_string(info.index);
});

// Measuring mode and inflating into ample room agree, and switching the
// trace off changes nothing but the trace.
TEST(Decoder, ModesAgree) {
    for (const decode_case& c : all_cases()) {
        if (c.capacity) {
            continue;
        }
        SCOPED_TRACE(c.name);
        decode_case roomy = c;
        roomy.capacity = std::uint64_t{1} << 16;
        expect_outcome(roomy, run_mird(c.input, roomy.capacity), "into ample room");
        decode_case silent = c;
        silent.trace.clear();
        expect_outcome(silent, run_mird(c.input, {}, false), "measuring without trace");
    }
}
// A run left pending by a failed decode does not leak into the next one.
TEST(Decoder, PendingLiteralsStartAtZeroInEveryCall) {
    captured_trace captured;
    const bytes failing = from_hex("4B 1C 03"); // one literal, then symbol 286
    const bytes fine = from_hex("4B 04 00");    // one literal
    std::uint64_t dst_len = 0;
    std::uint64_t src_len = failing.size();
    ASSERT_EQ(mird(nullptr, &dst_len, failing.data(), &src_len, &captured.writer), -9);
    src_len = fine.size();
    ASSERT_EQ(mird(nullptr, &dst_len, fine.data(), &src_len, &captured.writer), 0);
    EXPECT_EQ(captured.text(), "(L, 1)\n");
}

// The convenience overload traces to standard output.
TEST(Decoder, FourArgumentFormTracesToStandardOutput) {
    const bytes stream = from_hex("4B 4C 84 01 00");
    std::uint64_t dst_len = 0;
    std::uint64_t src_len = stream.size();
    testing::internal::CaptureStdout();
    const int result = mird(nullptr, &dst_len, stream.data(), &src_len);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "(L, 2)\n(M, 8, 1)\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dst_len, 10u);
}

// A writer of the smallest buffer flushes after nearly every line, and the
// trace comes out the same; one smaller than that takes nothing and says
// so, without changing the decode.
TEST(Decoder, TraceThroughTheSmallestWriter) {
    bit_writer w;
    fixed_header(w, true);
    for (int i = 0; i < 3000; ++i) {
        fixed_symbol(w, 'a' + i % 3);
        fixed_symbol(w, 257 + i % 8);                 // lengths 3 to 10, no extra bits
        w.code(static_cast<std::uint32_t>(i % 4), 5); // distances 1 to 4
    }
    fixed_symbol(w, 256);
    const decode_outcome whole = run_mird(w.out);
    ASSERT_EQ(whole.result, MIRD_OK);

    const int fd = memfd_create("small-trace", 0);
    ASSERT_GE(fd, 0);
    char buffer[MIRD_TRACE_MIN_BUFFER];
    mird_trace_writer writer;
    mird_trace_init(&writer, fd, buffer, sizeof buffer);
    std::uint64_t produced = 0;
    std::uint64_t consumed = w.out.size();
    EXPECT_EQ(mird_traced(nullptr, &produced, w.out.data(), &consumed, &writer), MIRD_OK);
    EXPECT_EQ(mird_trace_flush(&writer), 0);
    EXPECT_EQ(read_whole_fd(fd), whole.trace);

    mird_trace_writer too_small;
    mird_trace_init(&too_small, fd, buffer, MIRD_TRACE_MIN_BUFFER - 1);
    produced = 0;
    consumed = w.out.size();
    EXPECT_EQ(mird_traced(nullptr, &produced, w.out.data(), &consumed, &too_small), MIRD_OK);
    EXPECT_EQ(produced, whole.produced);
    EXPECT_EQ(mird_trace_flush(&too_small), EINVAL);
    EXPECT_EQ(read_whole_fd(fd), whole.trace) << "nothing more was written";
    mird_trace_writer no_buffer;
    mird_trace_init(&no_buffer, fd, nullptr, 4096);
    mird_trace_write(&no_buffer, "x\n", 2);
    EXPECT_EQ(mird_trace_flush(&no_buffer), EINVAL);
    // A record filled in by hand with too small a buffer fails the same way,
    // whether it is written to or traced into.
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "traced" : "written");
        mird_trace_writer by_hand{fd, 0, buffer, MIRD_TRACE_MIN_BUFFER - 1, 0};
        if (traced) {
            consumed = w.out.size();
            EXPECT_EQ(mird_traced(nullptr, &produced, w.out.data(), &consumed, &by_hand), MIRD_OK);
        } else {
            mird_trace_write(&by_hand, "x\n", 2);
        }
        EXPECT_EQ(mird_trace_flush(&by_hand), EINVAL);
    }
    EXPECT_EQ(read_whole_fd(fd), whole.trace) << "nothing more was written";
    close(fd);
}

// ... and fits a thread with a small stack, with the deepest path the
// decoder has: a dynamic block, whose header reader keeps all its lengths
// on the stack, and a trace of many lines.
struct small_stack_run {
    bytes stream;
    int result = 99;
    std::uint64_t produced = 0;
};

void* decode_on_small_stack(void* argument) {
    auto* run = static_cast<small_stack_run*>(argument);
    std::uint64_t src_len = run->stream.size();
    run->result = mird(nullptr, &run->produced, run->stream.data(), &src_len);
    return nullptr;
}

TEST(Decoder, FourArgumentFormFitsA64KiBStack) {
    small_stack_run run;
    // A dynamic block of 4 two-bit codes (0, 'a', 256, 257) and one distance
    // code: 'a' then 500 matches of 3 at distance 1.
    bit_writer w;
    dynamic_header(w, true, litlen_lengths({{0, 2}, {'a', 2}, {256, 2}, {257, 2}}, 258), {1});
    w.code(1, 2); // 'a': codes 0 -> 00, 'a' -> 01, 256 -> 10, 257 -> 11
    for (int i = 0; i < 500; ++i) {
        w.code(3, 2); // length 3
        w.code(0, 1); // distance 1
    }
    w.code(2, 2); // end of block
    run.stream = w.out;

    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 64 * 1024), 0);
    pthread_t thread;
    testing::internal::CaptureStdout();
    ASSERT_EQ(pthread_create(&thread, &attributes, decode_on_small_stack, &run), 0);
    pthread_join(thread, nullptr);
    const std::string trace = testing::internal::GetCapturedStdout();
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.produced, 1501u);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 501);
}

} // namespace
