// Small streams built field by field for the tests of the page's analysis
// and records, with the bit offset of every field.
#ifndef MIRD_WEB_FIXTURES_H
#define MIRD_WEB_FIXTURES_H

#include "stream_builder.h"
#include "test_support.h"

#include <string_view>

// Two fixed-code blocks; the second starts with a match whose source lies
// wholly in the first.
//
//   bits    0-2    block 0: BFINAL 0, BTYPE 01 (fixed)
//   bits    3-66   literals "abcdefgh", 8 bits each
//   bits   67-73   end of block (7 bits)
//   bits   74-76   block 1: BFINAL 1, BTYPE 01
//   bits   77-83   length symbol 259: length 5 (7 bits, no extra)
//   bits   84-89   distance code 5 (5 bits) + 1 extra bit = 1: distance 8
//   bits   90-97   literal "z"
//   bits   98-104  end of block
//
// It decodes to "abcdefghabcdez" (14 bytes) from 14 bytes (105 bits).
inline bytes two_fixed_blocks() {
    bit_writer w;
    fixed_header(w, false);
    for (const char c : std::string_view("abcdefgh")) {
        fixed_symbol(w, c);
    }
    fixed_symbol(w, 256);
    fixed_header(w, true);
    fixed_symbol(w, 259);
    w.code(5, 5);
    w.bits(1, 1);
    fixed_symbol(w, 'z');
    fixed_symbol(w, 256);
    return w.out;
}

// A match that reaches back too far: after one literal, distance 2.
//
//   bits  0-2   BFINAL 1, BTYPE 01
//   bits  3-10  literal "a"
//   bits 11-17  length symbol 257: length 3
//   bits 18-22  distance code 1: distance 2, one byte back too far
//
// Decoding fails with MIRD_DISTANCE_TOO_FAR after 1 byte.
inline bytes match_too_far() {
    bit_writer w;
    fixed_header(w, true);
    fixed_symbol(w, 'a');
    fixed_symbol(w, 257);
    w.code(1, 5);
    return w.out;
}

// A stored block "hello" and a fixed block copying "hel" from it.
//
//   bits  0-2    block 0: BFINAL 0, BTYPE 00 (stored)
//   bits  3-7    padding to the byte boundary
//   bytes 1-4    LEN 5, NLEN ~5
//   bytes 5-9    "hello"
//   bits 80-82   block 1: BFINAL 1, BTYPE 01
//   bits 83-89   length symbol 257: length 3
//   bits 90-95   distance code 4 (5 bits) + 1 extra bit = 0: distance 5
//   bits 96-102  end of block
inline bytes stored_then_match() {
    bit_writer w;
    stored_block(w, false, {'h', 'e', 'l', 'l', 'o'});
    fixed_header(w, true);
    fixed_symbol(w, 257);
    w.code(4, 5);
    w.bits(0, 1);
    fixed_symbol(w, 256);
    return w.out;
}

#endif
