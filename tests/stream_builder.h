// Builders for DEFLATE streams in tests: fixed-code symbols, stored blocks and
// dynamic headers written field by field (RFC 1951 §3.2.4-3.2.7).
#ifndef MIRD_STREAM_BUILDER_H
#define MIRD_STREAM_BUILDER_H

#include "format/deflate_constants.h"
#include "test_support.h"

#include <initializer_list>
#include <utility>
#include <vector>

// Appends a fixed-code symbol (RFC 1951 §3.2.6).
inline void fixed_symbol(bit_writer& w, int symbol) {
    const auto s = static_cast<std::uint32_t>(symbol);
    if (symbol < 144) {
        w.code(0x30 + s, 8);
    } else if (symbol < 256) {
        w.code(0x190 + s - 144, 9);
    } else if (symbol < 280) {
        w.code(s - 256, 7);
    } else {
        w.code(0xC0 + s - 280, 8);
    }
}

// Appends a fixed-code block header.
inline void fixed_header(bit_writer& w, bool final) {
    w.bits(final ? 1 : 0, 1); // BFINAL
    w.bits(1, 2);             // BTYPE 01: fixed codes
}

// Appends a stored block of `data`.
inline void stored_block(bit_writer& w, bool final, const bytes& data) {
    w.bits(final ? 1 : 0, 1); // BFINAL
    w.bits(0, 2);             // BTYPE 00: stored
    const auto len = static_cast<unsigned>(data.size());
    w.byte(static_cast<unsigned char>(len & 0xFF)); // LEN
    w.byte(static_cast<unsigned char>(len >> 8));
    w.byte(static_cast<unsigned char>(~len & 0xFF)); // NLEN
    w.byte(static_cast<unsigned char>(~len >> 8 & 0xFF));
    for (const unsigned char b : data) {
        w.byte(b);
    }
}

// A complete code-length code over all 19 symbols: 0-12 get 4 bits, 13-18
// get 5 (13/16 + 6/32 = 1).
inline const std::vector<int> codelen_lengths = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                                                 4, 4, 4, 5, 5, 5, 5, 5, 5};

// One code-length symbol with its extra-bits value (RFC 1951 §3.2.7).
struct length_item {
    int symbol;
    std::uint32_t extra = 0;
};

// Appends a dynamic block header whose code lengths are sent as `items`,
// coded with `codelen_lengths`.
inline void dynamic_header(bit_writer& w, bool final, int num_litlen, int num_dist,
                           const std::vector<length_item>& items) {
    w.bits(final ? 1 : 0, 1);                                 // BFINAL
    w.bits(2, 2);                                             // BTYPE 10: dynamic codes
    w.bits(static_cast<std::uint32_t>(num_litlen - 257), 5);  // HLIT
    w.bits(static_cast<std::uint32_t>(num_dist - 1), 5);      // HDIST
    w.bits(19 - 4, 4);                                        // HCLEN: all 19 lengths
    for (const int symbol : mird_format::code_length_order) { // code-length code lengths
        w.bits(static_cast<std::uint32_t>(codelen_lengths[static_cast<std::size_t>(symbol)]), 3);
    }
    const std::vector<std::uint32_t> codes = canonical_codes(codelen_lengths);
    for (const length_item& item : items) { // the code lengths themselves
        const auto s = static_cast<std::size_t>(item.symbol);
        w.code(codes[s], codelen_lengths[s]);
        if (item.symbol == 16) {
            w.bits(item.extra, 2);
        } else if (item.symbol == 17) {
            w.bits(item.extra, 3);
        } else if (item.symbol == 18) {
            w.bits(item.extra, 7);
        }
    }
}

// The same, sending each length as it is.
inline void dynamic_header(bit_writer& w, bool final, const std::vector<int>& litlen,
                           const std::vector<int>& dist) {
    std::vector<length_item> items;
    for (const int len : litlen) {
        items.push_back({len});
    }
    for (const int len : dist) {
        items.push_back({len});
    }
    dynamic_header(w, final, static_cast<int>(litlen.size()), static_cast<int>(dist.size()), items);
}

// Literal/length lengths for at least `count` symbols (and up to the largest
// symbol given), all 0 but those given.
inline std::vector<int> litlen_lengths(std::initializer_list<std::pair<int, int>> set,
                                       std::size_t count = 257) {
    std::vector<int> lengths(count, 0);
    for (const auto& [symbol, len] : set) {
        const auto at = static_cast<std::size_t>(symbol);
        if (lengths.size() <= at) {
            lengths.resize(at + 1);
        }
        lengths[at] = len;
    }
    return lengths;
}

#endif
