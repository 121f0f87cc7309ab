// The page's analysis of a stream: the shape and the columns agree with
// mird's own events on hand-built and compressor streams (every block
// field, every literal's cost, every match), failures keep what was decoded
// before them, and the distance codes and cost rounding are exact.
#include "event_checks.h"
#include "page_analysis.h"
#include "web_fixtures.h"
#include "zlib_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace mird_web;

namespace {

constexpr std::uint64_t ANY_SIZE = ~std::uint64_t{0};

struct analysed {
    stream_shape shape;
    stream_detail detail;
};

analysed analyse(const bytes& stream, std::uint64_t capacity = ANY_SIZE,
                 std::uint64_t max_blocks = ANY_SIZE) {
    analysed a{measure_stream(stream.data(), stream.size(), {capacity, max_blocks}), {}};
    a.detail = detail_stream(stream.data(), stream.size(), a.shape);
    return a;
}

// Text-like data: words from a small vocabulary, so that compressors find
// matches at many lengths and distances and split it into several blocks.
bytes word_text(std::size_t size, unsigned seed) {
    static const char* const words[] = {"stream ",  "block ",   "bit ",  "match ",  "length ",
                                        "the ",     "of ",      "a ",    "code\n",  "distance ",
                                        "Huffman ", "literal ", "tree ", "window ", "zlib "};
    std::mt19937 random(seed);
    bytes out;
    while (out.size() < size) {
        const std::string word = words[random() % std::size(words)];
        out.insert(out.end(), word.begin(), word.end());
        if (random() % 50 == 0) { // now and then a byte that is rare
            out.push_back(static_cast<unsigned char>(random()));
        }
    }
    out.resize(size);
    return out;
}

// The cost a match's bytes get: its bits over its length, to the nearest
// sixteenth, at most 255.
unsigned expected_match_cost(const mird_match& m) {
    const double units = std::round(m.bits * 16.0 / m.length);
    return static_cast<unsigned>(std::min(units, 255.0));
}

// Every block field, byte, cost and match of the analysis against the
// events mird reports for the same stream, and the histograms against the
// matches (distance codes by the tests' own table).
void expect_agrees_with_events(const bytes& stream, const bytes& data, const std::string& label) {
    SCOPED_TRACE(label);
    const analysed a = analyse(stream);
    const events_outcome reference = decode_with_events(stream);
    ASSERT_EQ(reference.result, MIRD_OK);
    ASSERT_EQ(a.shape.result, MIRD_OK);
    ASSERT_EQ(a.detail.result, MIRD_OK);
    EXPECT_FALSE(a.shape.failed);
    EXPECT_EQ(a.shape.produced, data.size());
    EXPECT_EQ(a.shape.consumed, reference.consumed);
    EXPECT_TRUE(a.detail.bytes == data);

    const collected_events& e = reference.events;
    ASSERT_EQ(a.shape.blocks.size(), e.blocks.size());
    std::size_t match = 0;
    std::uint32_t length_counts[LENGTH_BINS] = {};
    std::uint32_t distance_counts[DISTANCE_BINS] = {};
    for (std::size_t b = 0; b < e.blocks.size(); ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        const page_block& got = a.shape.blocks[b];
        const mird_block& block = e.blocks[b];
        const mird_block_end& end = e.ends[b];
        EXPECT_EQ(got.index, b);
        EXPECT_EQ(got.bit, block.bit);
        EXPECT_EQ(got.header_bits, block.header_bits);
        EXPECT_EQ(got.end_bit, end.bit);
        EXPECT_EQ(got.out, block.out);
        EXPECT_EQ(got.out_bytes, end.out_bytes);
        EXPECT_EQ(got.literals, end.literals);
        EXPECT_EQ(got.matches, end.matches);
        EXPECT_TRUE(got.ended);
        EXPECT_EQ(got.final, block.final != 0);
        EXPECT_EQ(got.type, block.type);
        if (block.type == MIRD_BLOCK_DYNAMIC) {
            EXPECT_EQ(got.hlit, block.hlit);
            EXPECT_EQ(got.hdist, block.hdist);
            EXPECT_EQ(got.hclen, block.hclen);
            ASSERT_NE(got.lengths_at, NO_LENGTHS);
            const unsigned char* lengths = a.shape.code_lengths.data() + got.lengths_at;
            EXPECT_TRUE(std::equal(block.codelen_lengths, block.codelen_lengths + 19, lengths));
            EXPECT_TRUE(std::equal(block.litlen_lengths, block.litlen_lengths + 286, lengths + 19));
            EXPECT_TRUE(std::equal(block.dist_lengths, block.dist_lengths + 30, lengths + 305));
        } else {
            EXPECT_EQ(got.lengths_at, NO_LENGTHS);
        }
        if (block.type == MIRD_BLOCK_STORED) {
            EXPECT_EQ(got.stored_len, block.len);
            EXPECT_EQ(got.data_byte, block.data_byte);
            for (std::uint64_t i = 0; i < block.len; ++i) {
                ASSERT_EQ(a.detail.cost[block.out + i], 128u) << "a stored byte costs 8 bits";
            }
        }
        for (const token_event& t : e.tokens[b]) {
            if (!t.is_match) {
                ASSERT_EQ(a.detail.cost[t.literal.out], t.literal.bits * 16)
                    << "literal at " << t.literal.out;
                continue;
            }
            const mird_match& m = t.match;
            ASSERT_LT(match, a.detail.match_out.size());
            EXPECT_EQ(a.detail.match_out[match], m.out);
            EXPECT_EQ(a.detail.match_bit[match], static_cast<double>(m.bit));
            EXPECT_EQ(a.detail.match_length[match], m.length);
            EXPECT_EQ(a.detail.match_distance[match], m.distance);
            const unsigned sizes = a.detail.match_sizes[match];
            EXPECT_EQ(sizes & 0xF, m.length_code_bits);
            EXPECT_EQ(sizes >> 4 & 0xF, m.length_extra_bits);
            EXPECT_EQ(sizes >> 8 & 0xF, m.distance_code_bits);
            EXPECT_EQ(sizes >> 12 & 0xF, m.distance_extra_bits);
            for (unsigned i = 0; i < m.length; ++i) {
                ASSERT_EQ(a.detail.cost[m.out + i], expected_match_cost(m)) << "match at " << m.out;
            }
            ++length_counts[m.length];
            ++distance_counts[distance_symbol_of(m.distance)];
            ++match;
        }
    }
    EXPECT_EQ(match, a.detail.match_out.size());
    EXPECT_EQ(a.shape.matches, match);
    EXPECT_TRUE(
        std::equal(a.detail.length_counts.begin(), a.detail.length_counts.end(), length_counts));
    EXPECT_TRUE(std::equal(a.detail.distance_counts.begin(), a.detail.distance_counts.end(),
                           distance_counts));
}

TEST(StreamAnalysis, HandBuiltBlocksMatchAndCosts) {
    const analysed a = analyse(two_fixed_blocks());
    ASSERT_EQ(a.shape.result, MIRD_OK);
    EXPECT_EQ(a.shape.produced, 14u);
    EXPECT_EQ(a.shape.consumed, 14u);
    ASSERT_EQ(a.shape.blocks.size(), 2u);
    const page_block& first = a.shape.blocks[0];
    EXPECT_EQ(first.bit, 0u);
    EXPECT_EQ(first.header_bits, 3u);
    EXPECT_EQ(first.end_bit, 74u);
    EXPECT_EQ(first.out_bytes, 8u);
    EXPECT_EQ(first.literals, 8u);
    EXPECT_FALSE(first.final);
    const page_block& second = a.shape.blocks[1];
    EXPECT_EQ(second.bit, 74u);
    EXPECT_EQ(second.end_bit, 105u);
    EXPECT_EQ(second.out, 8u);
    EXPECT_EQ(second.out_bytes, 6u);
    EXPECT_EQ(second.literals, 1u);
    EXPECT_EQ(second.matches, 1u);
    EXPECT_TRUE(second.final);

    EXPECT_EQ(std::string(a.detail.bytes.begin(), a.detail.bytes.end()), "abcdefghabcdez");
    ASSERT_EQ(a.detail.match_out.size(), 1u);
    EXPECT_EQ(a.detail.match_out[0], 8u);
    EXPECT_EQ(a.detail.match_bit[0], 77.0);
    EXPECT_EQ(a.detail.match_length[0], 5u);
    EXPECT_EQ(a.detail.match_distance[0], 8u);
    EXPECT_EQ(a.detail.match_sizes[0], 7u | 0u << 4 | 5u << 8 | 1u << 12);
    // 8-bit literals cost 128 sixteenths; the match's 13 bits over 5 bytes
    // are 41.6 sixteenths each, rounded to 42.
    const std::vector<std::uint8_t> costs = {128, 128, 128, 128, 128, 128, 128,
                                             128, 42,  42,  42,  42,  42,  128};
    EXPECT_EQ(a.detail.cost, costs);
    EXPECT_EQ(a.detail.length_counts[5], 1u);
    EXPECT_EQ(a.detail.distance_counts[5], 1u);
}

TEST(StreamAnalysis, AgreesWithEventsOnEveryKindOfStream) {
    const bytes text = word_text(300000, 1);
    bytes noise(70000);
    std::mt19937 random(2);
    for (unsigned char& b : noise) {
        b = static_cast<unsigned char>(random());
    }
    struct compressor_case {
        const char* label;
        const bytes* data;
        int level;
        int strategy;
    };
    const compressor_case cases[] = {
        {"text, level 6", &text, 6, Z_DEFAULT_STRATEGY},
        {"text, level 1", &text, 1, Z_DEFAULT_STRATEGY},
        {"text, level 9", &text, 9, Z_DEFAULT_STRATEGY},
        {"text, stored", &text, 0, Z_DEFAULT_STRATEGY},
        {"text, fixed codes", &text, 6, Z_FIXED},
        {"text, literals only", &text, 6, Z_HUFFMAN_ONLY},
        {"text, runs only", &text, 6, Z_RLE},
        {"noise, level 6 (stored blocks)", &noise, 6, Z_DEFAULT_STRATEGY},
    };
    for (const compressor_case& c : cases) {
        expect_agrees_with_events(zlib_deflate(*c.data, c.level, 15, 8, c.strategy), *c.data,
                                  c.label);
    }
    expect_agrees_with_events(
        two_fixed_blocks(),
        bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'a', 'b', 'c', 'd', 'e', 'z'},
        "two fixed blocks");
    expect_agrees_with_events(stored_then_match(), bytes{'h', 'e', 'l', 'l', 'o', 'h', 'e', 'l'},
                              "stored then match");
}

TEST(StreamAnalysis, TrailingBytesAreNotConsumed) {
    bytes stream = two_fixed_blocks();
    stream.insert(stream.end(), {0xFF, 0xFF, 0xFF});
    const analysed a = analyse(stream);
    EXPECT_EQ(a.shape.result, MIRD_OK);
    EXPECT_EQ(a.shape.consumed, 14u);
}

// The bytes up to where the events stop, for a stream that did not decode:
// the end of its last literal, match or block.
std::uint64_t produced_by_events(const collected_events& e) {
    std::uint64_t out = 0;
    for (std::size_t b = 0; b < e.blocks.size(); ++b) {
        if (b < e.ends.size()) {
            out = e.blocks[b].out + e.ends[b].out_bytes;
        }
        for (const token_event& t : e.tokens[b]) {
            out = t.is_match ? t.match.out + t.match.length : t.literal.out + 1;
        }
    }
    return out;
}

TEST(StreamAnalysis, FailuresKeepWhatWasDecodedBefore) {
    const analysed far = analyse(match_too_far());
    EXPECT_EQ(far.shape.result, MIRD_DISTANCE_TOO_FAR);
    ASSERT_TRUE(far.shape.failed);
    EXPECT_EQ(far.shape.failure.code, MIRD_DISTANCE_TOO_FAR);
    EXPECT_EQ(far.shape.failure.block, 0u);
    EXPECT_EQ(far.shape.produced, 1u);
    ASSERT_EQ(far.shape.blocks.size(), 1u);
    EXPECT_FALSE(far.shape.blocks[0].ended);
    EXPECT_EQ(far.shape.blocks[0].end_bit, far.shape.failure.bit);
    EXPECT_EQ(far.shape.blocks[0].literals, 1u);
    EXPECT_EQ(far.shape.blocks[0].matches, 0u) << "the failing match produced nothing";
    ASSERT_TRUE(far.shape.match_failed);
    EXPECT_EQ(far.shape.last_match.bit, 11u);
    EXPECT_EQ(far.shape.last_match.distance, 2u);
    EXPECT_EQ(far.detail.bytes, bytes{'a'});
    EXPECT_TRUE(far.detail.match_out.empty());

    // A stored block is reported before its LEN is checked: one that would
    // not fit in the room allowed still fails as the decoder finds, for a
    // wrong NLEN or data cut short, rather than stopping as too large.
    struct stored_case {
        const char* label;
        unsigned nlen;
        std::size_t data;
        int result;
    };
    const stored_case stored_cases[] = {
        {"NLEN wrong", 0x1234, 2000, MIRD_STORED_LENGTH},
        {"data cut short", ~1000u & 0xFFFF, 10, MIRD_NO_INPUT},
        {"too large", ~1000u & 0xFFFF, 2000, MIRD_STOPPED},
    };
    for (const stored_case& c : stored_cases) {
        bit_writer w;
        fixed_header(w, false);
        fixed_symbol(w, 'a');
        fixed_symbol(w, 256);
        w.bits(1, 1).bits(0, 2); // BFINAL 1, BTYPE 00
        w.byte(1000 & 0xFF).byte(1000 >> 8);
        w.byte(static_cast<unsigned char>(c.nlen & 0xFF))
            .byte(static_cast<unsigned char>(c.nlen >> 8));
        for (std::size_t i = 0; i < c.data; ++i) {
            w.byte('x');
        }
        const analysed a = analyse(w.out, 100);
        EXPECT_EQ(a.shape.result, c.result) << c.label;
        EXPECT_EQ(a.shape.too_large, c.result == MIRD_STOPPED) << c.label;
        EXPECT_EQ(a.shape.produced, 1u) << c.label;
        EXPECT_EQ(a.detail.bytes, bytes{'a'}) << c.label;
    }

    // Block type 3 fails in its header: no block was reported.
    const analysed reserved = analyse(bytes{0x07});
    EXPECT_EQ(reserved.shape.result, MIRD_RESERVED_BLOCK);
    EXPECT_TRUE(reserved.shape.blocks.empty());
    EXPECT_EQ(reserved.shape.failure.block, 0u);
    EXPECT_EQ(reserved.shape.produced, 0u);
    EXPECT_FALSE(reserved.shape.match_failed);
}

// A stream that fails just after filling the room allowed: the second pass
// has room for the bytes the first produced and no more, and still fails
// as the first did, since the decoder finds a fault before it asks for
// room.
TEST(StreamAnalysis, AFailureAtTheCapacityFailsTheSameInBothPasses) {
    bit_writer bad_symbol;
    fixed_header(bad_symbol, true);
    fixed_symbol(bad_symbol, 'a');
    fixed_symbol(bad_symbol, 286); // means nothing
    bit_writer bad_nlen;
    fixed_header(bad_nlen, false);
    fixed_symbol(bad_nlen, 'a');
    fixed_symbol(bad_nlen, 256);
    bad_nlen.bits(1, 1).bits(0, 2);             // BFINAL 1, BTYPE 00
    bad_nlen.byte(1000 & 0xFF).byte(1000 >> 8); // LEN 1000
    bad_nlen.byte(0x12).byte(0x34);             // NLEN, not its complement
    struct failure_case {
        const char* label;
        bytes stream;
        int result;
    };
    const failure_case cases[] = {
        {"a match reaching too far", match_too_far(), MIRD_DISTANCE_TOO_FAR},
        {"symbol 286", bad_symbol.out, MIRD_BAD_SYMBOL},
        {"a stored block's NLEN wrong", bad_nlen.out, MIRD_STORED_LENGTH},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.label);
        const analysed a = analyse(c.stream, 1);
        EXPECT_EQ(a.shape.result, c.result);
        EXPECT_TRUE(a.shape.failed);
        EXPECT_FALSE(a.shape.too_large);
        EXPECT_EQ(a.shape.produced, 1u);
        EXPECT_EQ(a.detail.result, c.result);
        EXPECT_EQ(a.detail.bytes, bytes{'a'});
    }
}

TEST(StreamAnalysis, CutStreamsAndTooLargeOnesKeepTheirPrefix) {
    const bytes data = word_text(200000, 3);
    const bytes dynamic = zlib_deflate(data, 6, 15, 8, Z_DEFAULT_STRATEGY);
    const bytes stored = zlib_deflate(data, 0, 15, 8, Z_DEFAULT_STRATEGY);
    const stream_shape whole = measure_stream(stored.data(), stored.size(), {ANY_SIZE, ANY_SIZE});
    ASSERT_GE(whole.blocks.size(), 2u);
    const std::size_t second_stored = whole.blocks[1].bit / 8;
    struct cut_case {
        const char* label;
        const bytes* stream;
        std::size_t keep; // bytes of the stream kept
        std::uint64_t capacity;
        int result;
    };
    const cut_case cases[] = {
        {"dynamic, cut in its first header", &dynamic, 20, ANY_SIZE, MIRD_NO_INPUT},
        {"dynamic, cut at a third", &dynamic, dynamic.size() / 3, ANY_SIZE, MIRD_NO_INPUT},
        {"dynamic, one byte short", &dynamic, dynamic.size() - 1, ANY_SIZE, MIRD_NO_INPUT},
        {"stored, cut inside a block's data", &stored, second_stored + 100, ANY_SIZE,
         MIRD_NO_INPUT},
        {"stored, cut inside a block's LEN", &stored, second_stored + 2, ANY_SIZE, MIRD_NO_INPUT},
        {"stored, cut before a block", &stored, second_stored, ANY_SIZE, MIRD_NO_INPUT},
        {"dynamic, 1000 bytes allowed", &dynamic, dynamic.size(), 1000, MIRD_STOPPED},
        {"dynamic, 1 byte allowed", &dynamic, dynamic.size(), 1, MIRD_STOPPED},
        {"stored, 70000 bytes allowed", &stored, stored.size(), 70000, MIRD_STOPPED},
        {"stored, 100 bytes allowed: none shown", &stored, stored.size(), 100, MIRD_STOPPED},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.label);
        const bytes stream(c.stream->begin(), c.stream->begin() + static_cast<long>(c.keep));
        const analysed a = analyse(stream, c.capacity);
        ASSERT_EQ(a.shape.result, c.result);
        const bool stopped = c.result == MIRD_STOPPED;
        EXPECT_EQ(a.shape.too_large, stopped);
        EXPECT_EQ(a.shape.failed, !stopped);
        EXPECT_EQ(a.detail.result, stopped ? MIRD_NO_ROOM : c.result);
        EXPECT_LE(a.shape.produced, c.capacity);
        if (!stopped) {
            EXPECT_EQ(a.shape.produced, produced_by_events(decode_with_events(stream).events));
            EXPECT_EQ(a.shape.consumed, stream.size());
        }
        EXPECT_TRUE(std::equal(a.detail.bytes.begin(), a.detail.bytes.end(), data.begin()));
        EXPECT_EQ(a.detail.bytes.size(), a.shape.produced);
        // The blocks before the last follow one another and ended; the
        // last did not, unless the failure came in a header not reported.
        if (a.shape.blocks.empty()) {
            EXPECT_EQ(a.shape.produced, 0u);
            continue;
        }
        std::uint64_t out = 0;
        for (const page_block& block : a.shape.blocks) {
            EXPECT_EQ(block.out, out);
            out += block.out_bytes;
            const bool last = &block == &a.shape.blocks.back();
            EXPECT_EQ(block.ended, !last || (!stopped && a.shape.failure.block > block.index));
        }
        EXPECT_EQ(out, a.shape.produced);
        if (!a.shape.blocks.back().ended && !stopped) {
            EXPECT_EQ(a.shape.blocks.back().end_bit, a.shape.failure.bit);
        }
    }
}

TEST(StreamAnalysis, ABlockLimitKeepsTheBlocksBeforeIt) {
    // Four fixed blocks: "abc", a match of those three, nothing, "z".
    //
    //   bits  0-2    block 0: BFINAL 0, BTYPE 01
    //   bits  3-26   literals "abc"
    //   bits 27-33   end of block
    //   bits 34-36   block 1
    //   bits 37-43   length symbol 257: length 3
    //   bits 44-48   distance code 2: distance 3
    //   bits 49-55   end of block
    //   bits 56-58   block 2
    //   bits 59-65   end of block
    //   bits 66-68   block 3: BFINAL 1
    //   bits 69-76   literal "z"
    //   bits 77-83   end of block
    bit_writer w;
    fixed_header(w, false);
    for (const char c : std::string_view("abc")) {
        fixed_symbol(w, c);
    }
    fixed_symbol(w, 256);
    fixed_header(w, false);
    fixed_symbol(w, 257);
    w.code(2, 5);
    fixed_symbol(w, 256);
    fixed_header(w, false);
    fixed_symbol(w, 256);
    fixed_header(w, true);
    fixed_symbol(w, 'z');
    fixed_symbol(w, 256);
    const std::string whole = "abcabcz";

    struct limit_case {
        std::uint64_t max_blocks;
        std::uint64_t produced;
        std::uint64_t matches;
    };
    const limit_case cases[] = {{0, 0, 0}, {1, 3, 0}, {2, 6, 1}, {3, 6, 1}, {4, 7, 1}, {5, 7, 1}};
    for (const limit_case& c : cases) {
        SCOPED_TRACE("at most " + std::to_string(c.max_blocks) + " blocks");
        const analysed a = analyse(w.out, ANY_SIZE, c.max_blocks);
        const bool cut = c.max_blocks < 4;
        EXPECT_EQ(a.shape.too_many_blocks, cut);
        EXPECT_FALSE(a.shape.too_large);
        EXPECT_FALSE(a.shape.failed);
        EXPECT_EQ(a.shape.result, cut ? MIRD_STOPPED : MIRD_OK);
        EXPECT_EQ(a.detail.result, a.shape.result);
        ASSERT_EQ(a.shape.blocks.size(), std::min<std::uint64_t>(c.max_blocks, 4));
        for (const page_block& block : a.shape.blocks) {
            EXPECT_TRUE(block.ended) << "block " << block.index;
        }
        if (!a.shape.blocks.empty()) {
            EXPECT_EQ(a.shape.blocks.back().out + a.shape.blocks.back().out_bytes, c.produced);
        }
        EXPECT_EQ(a.shape.produced, c.produced);
        EXPECT_EQ(a.shape.matches, c.matches);
        EXPECT_EQ(a.detail.match_out.size(), c.matches);
        EXPECT_EQ(std::string(a.detail.bytes.begin(), a.detail.bytes.end()),
                  whole.substr(0, c.produced));
        EXPECT_EQ(a.detail.cost.size(), c.produced);
    }
}

// The reports of a first pass with a progress hook: (done, total) each.
struct progress_log {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    std::vector<std::size_t> blocks; // in the shape so far, at each report
    static void report(void* context, const stream_shape& so_far, std::uint64_t done,
                       std::uint64_t total) {
        auto* log = static_cast<progress_log*>(context);
        log->reports.emplace_back(done, total);
        log->blocks.push_back(so_far.blocks.size());
        EXPECT_TRUE(so_far.blocks.back().ended);
        EXPECT_EQ(so_far.blocks.back().end_bit / 8, done);
    }
};

TEST(StreamAnalysis, ProgressIsReportedAsBlocksEnd) {
    // zlib at memLevel 1 ends a block every few hundred symbols: many blocks.
    const bytes stream = zlib_deflate(word_text(400'000, 3), 6, 15, 1, Z_DEFAULT_STRATEGY);
    const std::uint64_t step = 4096;
    progress_log log;
    const page_progress progress{progress_log::report, &log, step};
    const stream_shape shape =
        measure_stream(stream.data(), stream.size(), {ANY_SIZE, ANY_SIZE, &progress});
    ASSERT_EQ(shape.result, MIRD_OK);
    ASSERT_GT(shape.blocks.size(), 20u);
    // At least one report a step of input, each at a block's end, further
    // on than the one before by a step or more, within the input.
    ASSERT_GE(log.reports.size(), stream.size() / step / 2);
    std::uint64_t last = 0;
    for (std::size_t i = 0; i < log.reports.size(); ++i) {
        const auto [done, total] = log.reports[i];
        EXPECT_EQ(total, stream.size());
        EXPECT_LE(done, total);
        if (i > 0) {
            EXPECT_GE(done, last + step) << "report " << i;
        }
        // The blocks so far are the shape's first ones, the last ending there.
        ASSERT_LE(log.blocks[i], shape.blocks.size());
        EXPECT_EQ(shape.blocks[log.blocks[i] - 1].end_bit / 8, done) << "report " << i;
        last = done;
    }
    // Without a hook, the same shape.
    const stream_shape quiet = measure_stream(stream.data(), stream.size(), {ANY_SIZE, ANY_SIZE});
    EXPECT_EQ(quiet.blocks.size(), shape.blocks.size());
    EXPECT_EQ(quiet.produced, shape.produced);
}

TEST(StreamAnalysis, DistanceCodes) {
    // RFC 1951 §3.2.5: the first distance of each code, and the last.
    struct code_case {
        unsigned distance;
        unsigned code;
    };
    const code_case cases[] = {{1, 0},      {2, 1},      {4, 3},      {5, 4},     {6, 4},
                               {7, 5},      {8, 5},      {9, 6},      {12, 6},    {13, 7},
                               {16, 7},     {17, 8},     {25, 9},     {1024, 19}, {1025, 20},
                               {16385, 28}, {24576, 28}, {24577, 29}, {32768, 29}};
    for (const code_case& c : cases) {
        EXPECT_EQ(distance_code(c.distance), c.code) << "distance " << c.distance;
    }
    for (unsigned d = 1; d <= 32768; ++d) {
        ASSERT_EQ(distance_code(d), static_cast<unsigned>(distance_symbol_of(d))) << d;
    }
}

} // namespace
