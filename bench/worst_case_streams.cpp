// The worst-case benchmark's streams (worst_case_streams.h), each written
// field by field with a bit writer: block headers (RFC 1951 §3.2.3), stored
// blocks (§3.2.4), fixed codes (§3.2.6) and dynamic headers (§3.2.7). A
// bit-at-a-time decoder pays for every bit it reads and for everything it
// does once per block or per header, so each case piles up one of those.
#include "worst_case_streams.h"

#include "bit_writer.h"
#include "format/deflate_constants.h"
#include "mird.h"

#include <cassert>
#include <utility>

namespace {

using namespace mird_format;

// ---- Helpers ----

// A fixed, portable generator (splitmix64), so that the streams are the same
// bytes whatever the standard library.
struct generator {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // A number in [0, n), n > 0 (the bias of the modulo is of no concern).
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
};

using code_lengths = std::vector<int>;

// The Kraft sum of the codes in units of 2^-15: 32768 for a complete code,
// more for an over-subscribed one.
[[maybe_unused]] int kraft_units(const code_lengths& lengths) {
    int units = 0;
    for (const int len : lengths) {
        units += len == 0 ? 0 : 1 << (MAX_CODE_BITS - len);
    }
    return units;
}

// `count_a` symbols of length `a` and `count_b` of length `b`, in an order
// shuffled by `random` (Fisher-Yates).
code_lengths shuffled(int count_a, int a, int count_b, int b, generator& random) {
    code_lengths lengths(static_cast<std::size_t>(count_a), a);
    lengths.insert(lengths.end(), static_cast<std::size_t>(count_b), b);
    for (std::size_t i = lengths.size() - 1; i > 0; --i) {
        std::swap(lengths[i], lengths[random.below(static_cast<std::uint32_t>(i + 1))]);
    }
    return lengths;
}

// One code-length symbol of a dynamic header: a length 0..15, or 16, 17, 18
// with its repeat count as extra bits.
struct length_item {
    int symbol;
    std::uint32_t extra = 0;
};

// Every length as its own symbol, except runs of three or more zeros, which
// go as 17 (3..10 zeros, 3 extra bits) or 18 (11..138 zeros, 7 extra bits).
std::vector<length_item> length_items(const code_lengths& lengths) {
    std::vector<length_item> items;
    for (std::size_t i = 0; i < lengths.size();) {
        std::size_t run = 0;
        while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138) {
            ++run;
        }
        if (run >= 11) {
            items.push_back({18, static_cast<std::uint32_t>(run - 11)});
        } else if (run >= 3) {
            items.push_back({17, static_cast<std::uint32_t>(run - 3)});
        } else {
            items.push_back({lengths[i]});
            run = 1;
        }
        i += run;
    }
    return items;
}

// Writes a dynamic block header (RFC 1951 §3.2.7): the code-length code
// given by its 19 lengths (by symbol), sent up to its last non-zero entry in
// code_length_order, then `items` coded with it.
void dynamic_header(bit_writer& w, bool final, int num_litlen, int num_dist,
                    const code_lengths& codelen, const std::vector<length_item>& items) {
    assert(codelen.size() == CODE_LENGTH_CODES && kraft_units(codelen) == 1 << MAX_CODE_BITS);
    int sent = 4;
    for (int i = 0; i < CODE_LENGTH_CODES; ++i) {
        if (codelen[static_cast<std::size_t>(code_length_order[i])] != 0) {
            sent = std::max(sent, i + 1);
        }
    }
    w.bits(final ? 1 : 0, 1);                                // BFINAL
    w.bits(2, 2);                                            // BTYPE 10: dynamic codes
    w.bits(static_cast<std::uint32_t>(num_litlen - 257), 5); // HLIT
    w.bits(static_cast<std::uint32_t>(num_dist - 1), 5);     // HDIST
    w.bits(static_cast<std::uint32_t>(sent - 4), 4);         // HCLEN
    for (int i = 0; i < sent; ++i) {                         // 3 bits per code-length code length
        w.bits(static_cast<std::uint32_t>(codelen[static_cast<std::size_t>(code_length_order[i])]),
               3);
    }
    const std::vector<std::uint32_t> codes = canonical_codes(codelen);
    for (const length_item& item : items) {
        const auto s = static_cast<std::size_t>(item.symbol);
        w.code(codes[s], codelen[s]);
        if (item.symbol == 16) {
            w.bits(item.extra, 2); // repeat the previous length 3 + extra times
        } else if (item.symbol == 17) {
            w.bits(item.extra, 3); // 3 + extra zeros
        } else if (item.symbol == 18) {
            w.bits(item.extra, 7); // 11 + extra zeros
        }
    }
}

// A complete code-length code over all 19 symbols: 0-12 get 4 bits, 13-18
// get 5 (13/16 + 6/32 = 1). For headers whose own cost does not matter.
const code_lengths plain_codelen = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5};

// A case of one stream.
worst_case single(std::string name, std::string description, bit_writer&& w, int expected,
                  std::uint64_t decoded) {
    worst_case c;
    c.name = std::move(name);
    c.description = std::move(description);
    c.input = std::move(w.out);
    c.starts = {0, c.input.size()};
    c.expected = expected;
    c.decoded = decoded;
    return c;
}

// ---- Per-block work ----

// Blocks of nothing but end-of-block, 10 bits each: BFINAL, BTYPE 01 and
// the fixed code's end-of-block, 0000000. All but the last are non-final.
worst_case empty_fixed_blocks(std::size_t input_bytes) {
    const std::size_t blocks = input_bytes * 8 / 10;
    bit_writer w;
    for (std::size_t i = 0; i < blocks; ++i) {
        w.bits(i + 1 == blocks ? 1 : 0, 1); // BFINAL
        w.bits(1, 2);                       // BTYPE 01: fixed codes
        w.code(0, 7);                       // end-of-block (256): 0000000
    }
    return single("empty-fixed", "empty fixed-code blocks, 10 bits each", std::move(w), MIRD_OK, 0);
}

// The smallest dynamic block that zlib and libdeflate accept too, 90 bits:
// one end-of-block code of 1 bit and one distance code of 1 bit (a lone
// code must be 1 bit long for them).
worst_case minimal_dynamic_blocks(std::size_t input_bytes) {
    // Code-length code: symbol 1 (code 0) and 18 (code 1), 1 bit each.
    // Symbol 1 comes 18th in code_length_order, so HCLEN is 14.
    code_lengths codelen(CODE_LENGTH_CODES, 0);
    codelen[1] = 1;
    codelen[18] = 1;
    // HLIT 0 (257 codes) and HDIST 0 (1 code): literals 0-255 have no code
    // (138 and then 118 zeros), end-of-block and distance 0 have 1 bit.
    const std::vector<length_item> items = {{18, 138 - 11}, {18, 118 - 11}, {1}, {1}};
    const std::size_t blocks = input_bytes * 8 / 90;
    bit_writer w;
    for (std::size_t i = 0; i < blocks; ++i) {
        dynamic_header(w, i + 1 == blocks, 257, 1, codelen, items);
        w.code(0, 1); // end-of-block: the only literal/length code, 0
    }
    assert(w.bit_count() == blocks * 90);
    return single("minimal-dynamic", "smallest dynamic blocks, 90 bits each: one 1-bit code each",
                  std::move(w), MIRD_OK, 0);
}

// Stored blocks of one byte: 3 header bits, 5 bits of padding, LEN 1, NLEN
// 0xFFFE, and the byte: 6 bytes each.
worst_case one_byte_stored_blocks(std::size_t input_bytes) {
    const std::size_t blocks = input_bytes / 6;
    bit_writer w;
    for (std::size_t i = 0; i < blocks; ++i) {
        w.bits(i + 1 == blocks ? 1 : 0, 1); // BFINAL
        w.bits(0, 2);                       // BTYPE 00: stored
        w.byte(0x01);                       // LEN = 1, after padding to the byte boundary
        w.byte(0x00);
        w.byte(0xFE); // NLEN = ~LEN
        w.byte(0xFF);
        w.byte(static_cast<unsigned char>(i * 7)); // the data
    }
    return single("one-byte-stored", "stored blocks of one byte, 6 bytes each", std::move(w),
                  MIRD_OK, blocks);
}

// ---- Per-bit work ----

// One dynamic block whose body uses only 15-bit codes, the longest there
// are. With 286 literal/length symbols, a complete code can give at most 274
// of them 15 bits: 274 + the bits set in (32768 - 274) / 2 = 16247 =
// 0b11'1111'0111'0111, which is 12 more codes, of 1-6, 8-10 and 12-14 bits,
// makes 286. With 30 distance symbols, at most 16: the rest are one each of
// 1 to 11 bits. The body is random literals, with a match (15-bit length
// code, 15-bit distance code) in place of every fourth once there is room.
worst_case codes_15_bits(std::size_t input_bytes) {
    code_lengths litlen(286, 15); // literals 0-255 and lengths 257-274: 15 bits
    const int short_lengths[12] = {14, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 13};
    litlen[END_OF_BLOCK] = short_lengths[0]; // used once: the 14-bit code
    for (int i = 1; i < 12; ++i) {
        litlen[static_cast<std::size_t>(274 + i)] = short_lengths[i]; // 275-285
    }
    code_lengths dist(30, 0);
    for (int s = 0; s <= 10; ++s) {
        dist[static_cast<std::size_t>(s)] = s + 1; // 1 to 11 bits; 11-13 have no code
    }
    for (int s = 14; s < 30; ++s) {
        dist[static_cast<std::size_t>(s)] = 15;
    }
    assert(kraft_units(litlen) == 1 << MAX_CODE_BITS && kraft_units(dist) == 1 << MAX_CODE_BITS);

    code_lengths all = litlen;
    all.insert(all.end(), dist.begin(), dist.end());
    bit_writer w;
    dynamic_header(w, true, 286, 30, plain_codelen, length_items(all));

    const std::vector<std::uint32_t> litlen_codes = canonical_codes(litlen);
    const std::vector<std::uint32_t> dist_codes = canonical_codes(dist);
    generator random{15};
    std::uint64_t produced = 0;
    while (w.out.size() < input_bytes) {
        if (random.below(4) == 0) {
            const int length_symbol = 257 + static_cast<int>(random.below(18)); // 257-274
            const int dist_symbol = 14 + static_cast<int>(random.below(16));    // 14-29
            const int l = length_symbol - 257;
            const auto length_extra_value = random.below(1u << length_extra[l]);
            const auto dist_extra_value = random.below(1u << distance_extra[dist_symbol]);
            const auto distance =
                static_cast<std::uint64_t>(distance_base[dist_symbol]) + dist_extra_value;
            if (distance <= produced) {
                w.code(litlen_codes[static_cast<std::size_t>(length_symbol)], 15);
                w.bits(length_extra_value, length_extra[l]);
                w.code(dist_codes[static_cast<std::size_t>(dist_symbol)], 15);
                w.bits(dist_extra_value, distance_extra[dist_symbol]);
                produced += static_cast<std::uint64_t>(length_base[l]) + length_extra_value;
                continue;
            }
        }
        w.code(litlen_codes[random.below(256)], 15); // a literal
        ++produced;
    }
    w.code(litlen_codes[END_OF_BLOCK], litlen[END_OF_BLOCK]);
    return single("codes-15-bits", "one dynamic block whose body has only 15-bit codes",
                  std::move(w), MIRD_OK, produced);
}

// Matches that are nearly all extra bits: after a stored block of 32768
// bytes (so that every distance is in reach), a dynamic block whose codes
// are length symbol 284 and end-of-block, 1 bit each, and distance symbols
// 28 and 29, 1 bit each. A match is 1 + 5 + 1 + 13 = 20 bits, 18 of them
// extra, for 227-257 bytes at distance 16385-32768.
worst_case max_extra_bits(std::size_t input_bytes) {
    generator random{284};
    bit_writer w;
    w.bits(0, 1); // BFINAL 0
    w.bits(0, 2); // BTYPE 00: stored
    w.byte(0x00); // LEN = 32768
    w.byte(0x80);
    w.byte(0xFF); // NLEN
    w.byte(0x7F);
    for (int i = 0; i < 32768; ++i) {
        w.byte(static_cast<unsigned char>(random.next()));
    }
    std::uint64_t produced = 32768;

    code_lengths all(285 + 30, 0); // HLIT 28: symbols 0-284; HDIST 29: 30 symbols
    all[END_OF_BLOCK] = 1;         // code 0
    all[284] = 1;                  // code 1
    all[285 + 28] = 1;             // distance 28: code 0
    all[285 + 29] = 1;             // distance 29: code 1
    dynamic_header(w, true, 285, 30, plain_codelen, length_items(all));
    while (w.out.size() < input_bytes) {
        const std::uint32_t length_extra_value = random.below(31); // 227-257; 258 is 285's
        const std::uint32_t dist_symbol = random.below(2);         // 28 or 29
        w.code(1, 1);                                              // 284
        w.bits(length_extra_value, 5);
        w.code(dist_symbol, 1);
        w.bits(random.below(1u << 13), 13);
        produced += 227 + length_extra_value;
    }
    w.code(0, 1); // end-of-block
    return single("max-extra-bits", "matches of 284 + 5 extra bits at distance 28/29 + 13 extra",
                  std::move(w), MIRD_OK, produced);
}

// One fixed-code block: the literal 'a', then matches of 258 at distance 1,
// 13 bits each (length symbol 285, 11000101; distance symbol 0, 00000).
worst_case runs_258_at_1(std::size_t input_bytes) {
    bit_writer w;
    w.bits(1, 1);          // BFINAL
    w.bits(1, 2);          // BTYPE 01: fixed codes
    w.code(0x30 + 'a', 8); // literal 'a': 00110000 + 0x61
    std::uint64_t produced = 1;
    while (w.out.size() < input_bytes) {
        w.code(0xC0 + 285 - 280, 8); // length 258
        w.code(0, 5);                // distance 1
        produced += 258;
    }
    w.code(0, 7); // end-of-block
    return single("runs-258-at-1", "fixed-code matches of 258 at distance 1, 13 bits each",
                  std::move(w), MIRD_OK, produced);
}

// ---- Headers that fail late ----
//
// Each header declares 286 literal/length and 30 distance codes and sends
// all 316 lengths one by one, each with a 7-bit code: the code-length code
// gives 16, 17 and 18 codes of 1, 2 and 3 bits and the lengths 0-15 7 bits
// each (1/2 + 1/4 + 1/8 + 16/128 = 1), so that decoding the header costs as
// many bits as it can. A valid literal/length code is 226 codes of 8 bits
// and 60 of 9 (226/256 + 60/512 = 1), a valid distance code 2 of 4 bits
// and 28 of 5; one more 8-bit (or 4-bit) code in place of a 9-bit (5-bit)
// one over-subscribes it by the least amount there is. The lengths come in
// a shuffled order, a new one for each header.

code_lengths late_codelen() {
    code_lengths codelen(CODE_LENGTH_CODES, 7);
    codelen[16] = 1;
    codelen[17] = 2;
    codelen[18] = 3;
    return codelen;
}

code_lengths valid_litlen(generator& random) {
    return shuffled(226, 8, 60, 9, random);
}
code_lengths oversubscribed_litlen(generator& random) {
    return shuffled(227, 8, 59, 9, random);
}
code_lengths valid_dist(generator& random) {
    return shuffled(2, 4, 28, 5, random);
}
code_lengths oversubscribed_dist(generator& random) {
    return shuffled(3, 4, 27, 5, random);
}

std::vector<length_item> one_by_one(const code_lengths& litlen, const code_lengths& dist) {
    std::vector<length_item> items;
    for (const int len : litlen) {
        items.push_back({len});
    }
    for (const int len : dist) {
        items.push_back({len});
    }
    return items;
}

// The header of a block that fails with `fault` once all of it is read
// (-7, -8), or at its last length (-6: a repeat of 3 where 1 length is left).
void failing_header(bit_writer& w, int fault, generator& random) {
    std::vector<length_item> items;
    if (fault == MIRD_REPEAT_TOO_LONG) {
        // libdeflate cuts such a repeat short rather than refusing it; with
        // an over-subscribed literal/length code it refuses the header
        // straight after.
        items = one_by_one(oversubscribed_litlen(random), valid_dist(random));
        items.back() = {16, 0}; // repeat the previous length 3 times
    } else if (fault == MIRD_BAD_LITLEN_CODE) {
        items = one_by_one(oversubscribed_litlen(random), valid_dist(random));
    } else {
        assert(fault == MIRD_BAD_DISTANCE_CODE);
        items = one_by_one(valid_litlen(random), oversubscribed_dist(random));
    }
    dynamic_header(w, true, 286, 30, late_codelen(), items);
}

// Many small streams, each one such header.
worst_case late_failures(std::string name, std::string description, int fault,
                         std::size_t input_bytes) {
    generator random{static_cast<std::uint64_t>(-fault)};
    worst_case c;
    c.name = std::move(name);
    c.description = std::move(description);
    c.expected = fault;
    c.starts = {0};
    while (c.input.size() < input_bytes) {
        bit_writer w;
        failing_header(w, fault, random);
        c.input.insert(c.input.end(), w.out.begin(), w.out.end());
        c.starts.push_back(c.input.size());
    }
    return c;
}

// One stream of valid blocks with such headers and an empty body, ending in
// a block whose distance code is over-subscribed.
worst_case late_failure_at_end(std::size_t input_bytes) {
    generator random{8};
    bit_writer w;
    while (w.out.size() < input_bytes) {
        const code_lengths litlen = valid_litlen(random);
        const code_lengths dist = valid_dist(random);
        dynamic_header(w, false, 286, 30, late_codelen(), one_by_one(litlen, dist));
        w.code(canonical_codes(litlen)[END_OF_BLOCK], litlen[END_OF_BLOCK]);
    }
    failing_header(w, MIRD_BAD_DISTANCE_CODE, random);
    return single("late-fail-end",
                  "one stream of valid 316-length headers, the last one's distance code bad (-8)",
                  std::move(w), MIRD_BAD_DISTANCE_CODE, 0);
}

} // namespace

std::vector<worst_case> make_worst_cases(std::size_t input_bytes) {
    std::vector<worst_case> cases;
    cases.push_back(empty_fixed_blocks(input_bytes));
    cases.push_back(minimal_dynamic_blocks(input_bytes));
    cases.push_back(one_byte_stored_blocks(input_bytes));
    cases.push_back(codes_15_bits(input_bytes));
    cases.push_back(max_extra_bits(input_bytes));
    cases.push_back(runs_258_at_1(input_bytes));
    cases.push_back(late_failures("late-fail-repeat",
                                  "streams of one header, a repeat past the last length (-6)",
                                  MIRD_REPEAT_TOO_LONG, input_bytes));
    cases.push_back(late_failures("late-fail-litlen",
                                  "streams of one header, literal/length code over-subscribed (-7)",
                                  MIRD_BAD_LITLEN_CODE, input_bytes));
    cases.push_back(late_failures("late-fail-distance",
                                  "streams of one header, distance code over-subscribed (-8)",
                                  MIRD_BAD_DISTANCE_CODE, input_bytes));
    cases.push_back(late_failure_at_end(input_bytes));
    return cases;
}
