// The events of mird_with_events collected as records, and the checks that
// show their positions exact on a valid stream: blocks follow one another
// bit for bit, every token starts where the one before it ended, every size
// is the code length its block's header gave that symbol, the output offsets
// count every byte, the last block ends at the last byte consumed, and the
// literal runs and matches spell out the tool's own trace.
#ifndef MIRD_EVENT_CHECKS_H
#define MIRD_EVENT_CHECKS_H

#include "format/deflate_constants.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One literal or match, in stream order.
struct token_event {
    bool is_match;
    mird_literal literal; // when !is_match
    mird_match match;     // when is_match
};

struct collected_events {
    std::vector<mird_block> blocks;
    std::vector<std::vector<token_event>> tokens; // per block, as reported
    std::vector<mird_block_end> ends;
    std::vector<mird_failure> failures;

    static collected_events& of(void* context) { return *static_cast<collected_events*>(context); }
    static int on_block(void* context, const mird_block* block) {
        of(context).blocks.push_back(*block);
        of(context).tokens.emplace_back();
        return 0;
    }
    static int on_literal(void* context, const mird_literal* literal) {
        of(context).tokens.back().push_back({false, *literal, {}});
        return 0;
    }
    static int on_match(void* context, const mird_match* match) {
        of(context).tokens.back().push_back({true, {}, *match});
        return 0;
    }
    static int on_block_end(void* context, const mird_block_end* end) {
        of(context).ends.push_back(*end);
        return 0;
    }
    static void on_failure(void* context, const mird_failure* failure) {
        of(context).failures.push_back(*failure);
    }
    mird_events events() {
        return {this, on_block, on_literal, on_match, on_block_end, on_failure};
    }
};

struct events_outcome {
    int result;
    std::uint64_t produced;
    std::uint64_t consumed;
    collected_events events;
};

// Decodes `stream` with every event function set, in measuring mode or into
// a buffer of `capacity` bytes.
inline events_outcome decode_with_events(const bytes& stream,
                                         std::optional<std::uint64_t> capacity = {}) {
    events_outcome out{};
    bytes source(stream);
    bytes target(capacity.value_or(0));
    out.produced = capacity ? *capacity : UNTOUCHED;
    out.consumed = source.size();
    const mird_events events = out.events.events();
    out.result = mird_with_events(capacity ? target.data() : nullptr, &out.produced, source.data(),
                                  &out.consumed, &events);
    return out;
}

// The symbol a match's length was sent with: the largest whose base does
// not exceed it, except that 258 with no extra bits is 285 (284 with 31
// extra bits also gives 258).
inline int length_symbol_of(const mird_match& match) {
    if (match.length == mird_format::MAX_MATCH_LENGTH && match.length_extra_bits == 0) {
        return mird_format::FIRST_LENGTH_SYMBOL + mird_format::LENGTH_SYMBOLS - 1;
    }
    int s = 0;
    while (s + 1 < mird_format::LENGTH_SYMBOLS - 1 &&
           mird_format::length_base[s + 1] <= static_cast<int>(match.length)) {
        ++s;
    }
    return mird_format::FIRST_LENGTH_SYMBOL + s;
}

inline int distance_symbol_of(unsigned distance) {
    int s = 0;
    while (s + 1 < mird_format::MAX_DIST_CODES &&
           mird_format::distance_base[s + 1] <= static_cast<int>(distance)) {
        ++s;
    }
    return s;
}

// The code length the block's header gave a literal/length symbol.
inline unsigned litlen_code_length(const mird_block& block, int symbol) {
    if (block.type == MIRD_BLOCK_FIXED) {
        return static_cast<unsigned>(mird_format::fixed_litlen_length(symbol));
    }
    return block.litlen_lengths[symbol];
}

inline unsigned distance_code_length(const mird_block& block, int symbol) {
    if (block.type == MIRD_BLOCK_FIXED) {
        return mird_format::FIXED_DIST_LENGTH;
    }
    return block.dist_lengths[symbol];
}

// The trace text the events spell out: literal runs within a block, ended
// by a match or the block's end.
inline std::string trace_from_events(const collected_events& e) {
    std::string trace;
    for (std::size_t b = 0; b < e.tokens.size(); ++b) {
        std::uint64_t run = 0;
        for (const token_event& t : e.tokens[b]) {
            if (!t.is_match) {
                ++run;
                continue;
            }
            if (run > 0) {
                trace += "(L, " + std::to_string(run) + ")\n";
                run = 0;
            }
            trace += "(M, " + std::to_string(t.match.length) + ", " +
                     std::to_string(t.match.distance) + ")\n";
        }
        if (run > 0 && b < e.ends.size()) {
            trace += "(L, " + std::to_string(run) + ")\n";
        }
    }
    return trace;
}

// Every position check on a stream that decodes (result 0). `label` names
// the stream in failure messages.
inline void expect_exact_positions(const bytes& stream, const std::string& label) {
    SCOPED_TRACE(label);
    const decode_outcome traced = run_mird(stream);
    ASSERT_EQ(traced.result, MIRD_OK);
    const events_outcome got = decode_with_events(stream);
    ASSERT_EQ(got.result, MIRD_OK);
    EXPECT_EQ(got.produced, traced.produced);
    EXPECT_EQ(got.consumed, traced.consumed);
    const collected_events& e = got.events;
    EXPECT_TRUE(e.failures.empty());
    ASSERT_EQ(e.blocks.size(), e.ends.size());
    ASSERT_FALSE(e.blocks.empty());

    std::uint64_t bit = 0; // where the next block must start
    std::uint64_t out = 0; // bytes produced so far
    for (std::size_t b = 0; b < e.blocks.size(); ++b) {
        const mird_block& block = e.blocks[b];
        const mird_block_end& end = e.ends[b];
        SCOPED_TRACE("block " + std::to_string(b));
        ASSERT_EQ(block.index, b);
        ASSERT_EQ(end.index, b);
        ASSERT_EQ(block.bit, bit) << "blocks follow one another";
        EXPECT_EQ(block.out, out);
        EXPECT_EQ(block.final, b + 1 == e.blocks.size() ? 1 : 0);
        EXPECT_EQ(end.final, block.final);
        // The fields of other block types, and the lengths past those sent,
        // are 0.
        if (block.type != MIRD_BLOCK_STORED) {
            EXPECT_EQ(block.len | block.nlen, 0u);
            EXPECT_EQ(block.data_byte, 0u);
        }
        const std::size_t litlen_sent =
            block.type == MIRD_BLOCK_DYNAMIC ? block.hlit + std::size_t{257} : 0;
        const std::size_t dist_sent =
            block.type == MIRD_BLOCK_DYNAMIC ? block.hdist + std::size_t{1} : 0;
        for (std::size_t i = litlen_sent; i < sizeof block.litlen_lengths; ++i) {
            EXPECT_EQ(block.litlen_lengths[i], 0) << "literal/length length " << i;
        }
        for (std::size_t i = dist_sent; i < sizeof block.dist_lengths; ++i) {
            EXPECT_EQ(block.dist_lengths[i], 0) << "distance length " << i;
        }
        if (block.type != MIRD_BLOCK_DYNAMIC) {
            EXPECT_EQ(block.hlit | block.hdist | block.hclen, 0u);
            for (const unsigned char len : block.codelen_lengths) {
                EXPECT_EQ(len, 0);
            }
        }
        std::uint64_t at = block.bit + block.header_bits; // where the next token must start
        std::uint64_t literals = 0;
        std::uint64_t matches = 0;
        if (block.type == MIRD_BLOCK_STORED) {
            // BFINAL and BTYPE, the padding to the byte boundary, LEN, NLEN.
            const std::uint64_t padding = (8 - (block.bit + 3) % 8) % 8;
            EXPECT_EQ(block.header_bits, 3 + padding + 32);
            EXPECT_EQ(block.data_byte * 8, at);
            EXPECT_EQ(block.nlen, ~block.len & 0xFFFFu);
            EXPECT_TRUE(e.tokens[b].empty());
            at += std::uint64_t{block.len} * 8;
            out += block.len;
            EXPECT_EQ(end.end_bits, 0u);
        } else {
            ASSERT_TRUE(block.type == MIRD_BLOCK_FIXED || block.type == MIRD_BLOCK_DYNAMIC);
            if (block.type == MIRD_BLOCK_FIXED) {
                EXPECT_EQ(block.header_bits, 3u);
            }
            for (const token_event& t : e.tokens[b]) {
                if (!t.is_match) {
                    const mird_literal& l = t.literal;
                    ASSERT_EQ(l.bit, at) << "each token starts where the last one ended";
                    EXPECT_EQ(l.out, out);
                    EXPECT_EQ(l.bits, litlen_code_length(block, static_cast<int>(l.value)));
                    at += l.bits;
                    ++out;
                    ++literals;
                    continue;
                }
                const mird_match& m = t.match;
                ASSERT_EQ(m.bit, at) << "each token starts where the last one ended";
                EXPECT_EQ(m.out, out);
                const int length_symbol = length_symbol_of(m);
                const int distance_symbol = distance_symbol_of(m.distance);
                EXPECT_EQ(m.length_code_bits, litlen_code_length(block, length_symbol));
                EXPECT_EQ(m.length_extra_bits,
                          unsigned(mird_format::length_extra[length_symbol -
                                                             mird_format::FIRST_LENGTH_SYMBOL]));
                EXPECT_EQ(m.distance_code_bits, distance_code_length(block, distance_symbol));
                EXPECT_EQ(m.distance_extra_bits,
                          unsigned(mird_format::distance_extra[distance_symbol]));
                EXPECT_EQ(m.bits, m.length_code_bits + m.length_extra_bits + m.distance_code_bits +
                                      m.distance_extra_bits);
                at += m.bits;
                out += m.length;
                ++matches;
            }
            EXPECT_EQ(end.end_bits, litlen_code_length(block, mird_format::END_OF_BLOCK));
            at += end.end_bits;
        }
        EXPECT_EQ(end.bit, at) << "the block ends after its last token and end-of-block code";
        EXPECT_EQ(end.out_bytes, out - block.out);
        EXPECT_EQ(end.literals, literals);
        EXPECT_EQ(end.matches, matches);
        bit = end.bit;
    }
    EXPECT_EQ(out, got.produced);
    EXPECT_EQ((bit + 7) / 8, got.consumed) << "the last block ends in the last byte consumed";
    EXPECT_EQ(trace_from_events(e), traced.trace);
}

#endif
