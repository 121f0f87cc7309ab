// The checked decode of streams larger than the 4 MiB buffer it reuses
// (streams/windowed_decode.h), reached through decode_checked with no stated
// size: many blocks, stored blocks, and blocks that each fill the buffer
// several times over, fixed and dynamic, whole, cut short and failing inside,
// after a given history. Each gives the record of the decode whose bytes are
// rebuilt from the events, field by field, and the checksum of those bytes.
#include "container_support.h"
#include "stream_builder.h"

#include "windowed_decode.h"

#include <streams/checked_stream.h>

#include <gtest/gtest.h>

namespace {

using namespace container_test;
using mird_streams::checked_stream;
using mird_streams::decode_checked;
using mird_streams::decode_wants;
using mird_streams::stream_expectations;

constexpr std::size_t LONG = std::size_t{10} << 20; // over twice the buffer

// Codes of one block's literals, lengths and distances, and how to write
// them.
struct block_code {
    std::vector<std::uint32_t> litlen; // by symbol, with their lengths
    std::vector<int> litlen_bits;
    std::vector<std::uint32_t> dist;
    std::vector<int> dist_bits;
    void symbol(bit_writer& w, int s) const {
        const auto i = static_cast<std::size_t>(s);
        w.code(litlen[i], litlen_bits[i]);
    }
    void distance(bit_writer& w, int s) const {
        const auto i = static_cast<std::size_t>(s);
        w.code(dist[i], dist_bits[i]);
    }
};

block_code fixed_code() {
    block_code c;
    for (int s = 0; s < 288; ++s) {
        c.litlen_bits.push_back(s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8);
    }
    c.litlen = canonical_codes(c.litlen_bits);
    c.dist_bits.assign(30, 5);
    c.dist = canonical_codes(c.dist_bits);
    return c;
}

// Literals 9 bits, end of block and length 3 (257) 3 bits, length 258
// (285) 2 bits; distances 1 to 4 (codes 0-3) 3 bits, code 29 one bit.
block_code dynamic_code() {
    block_code c;
    c.litlen_bits.assign(286, 0);
    for (int s = 0; s < 256; ++s) {
        c.litlen_bits[static_cast<std::size_t>(s)] = 9;
    }
    c.litlen_bits[256] = 3;
    c.litlen_bits[257] = 3;
    c.litlen_bits[285] = 2;
    c.litlen = canonical_codes(c.litlen_bits);
    c.dist_bits.assign(30, 0);
    for (int s = 0; s < 4; ++s) {
        c.dist_bits[static_cast<std::size_t>(s)] = 3;
    }
    c.dist_bits[29] = 1;
    c.dist = canonical_codes(c.dist_bits);
    return c;
}

// A block body of about `size` bytes in one code: literals, matches of 3
// and 258 bytes from 1 to 4 bytes back, and matches of 258 from 24577 to
// 32768 back (distance code 29 and 13 extra bits) once that much is there.
// Ends with the end-of-block code unless `end` is false.
void long_body(bit_writer& w, const block_code& code, std::size_t size, unsigned seed,
               bool end = true) {
    std::uint32_t r = seed;
    std::size_t out = 0;
    code.symbol(w, 'a'); // something for the first matches to copy
    out = 1;
    while (out < size) {
        r = r * 1103515245u + 12345u;
        const unsigned kind = r >> 28 & 3;
        if (out < 32768) {
            code.symbol(w, 285); // length 258
            code.distance(w, 0); // distance 1
            out += 258;
        } else if (kind == 0) {
            code.symbol(w, static_cast<int>(r >> 8 & 0xFF)); // a literal
            out += 1;
        } else if (kind == 1) {
            code.symbol(w, 257);                            // length 3
            code.distance(w, static_cast<int>(r >> 4 & 3)); // distance 1 to 4
            out += 3;
        } else if (kind == 2) {
            code.symbol(w, 285); // length 258
            code.distance(w, 0); // distance 1
            out += 258;
        } else {
            code.symbol(w, 285);         // length 258
            code.distance(w, 29);        // distance 24577 +
            w.bits(r >> 8 & 0x1FFF, 13); // 0 to 8191
            out += 258;
        }
    }
    if (end) {
        code.symbol(w, 256);
    }
}

// A long fixed block, a stored block, a long dynamic block and a small
// final fixed block.
bytes long_blocks() {
    bit_writer w;
    fixed_header(w, false);
    long_body(w, fixed_code(), LONG, 1);
    stored_block(w, false, to_bytes("stored")); // header, LEN, NLEN, data
    const block_code dynamic = dynamic_code();
    dynamic_header(w, false, dynamic.litlen_bits, dynamic.dist_bits);
    long_body(w, dynamic, LONG, 2);
    fixed_header(w, true);
    fixed_symbol(w, 'z');
    fixed_symbol(w, 256);
    return w.out;
}

// A long fixed block that ends in symbol 286, which means nothing.
bytes long_block_bad_symbol() {
    bit_writer w;
    fixed_header(w, true);
    long_body(w, fixed_code(), LONG, 3, false);
    fixed_symbol(w, 286);
    return w.out;
}

// A fixed block whose first match reaches 32768 back into the history, then
// a long dynamic block.
bytes history_first() {
    bit_writer w;
    fixed_header(w, false);
    fixed_symbol(w, 285);      // length 258
    w.code(29, 5);             // distance code 29
    w.bits(32768 - 24577, 13); // distance 32768
    fixed_symbol(w, 256);
    const block_code dynamic = dynamic_code();
    dynamic_header(w, true, dynamic.litlen_bits, dynamic.dist_bits);
    long_body(w, dynamic, LONG, 4);
    return w.out;
}

// A fixed block that fills the buffer to its last byte with a match and
// then goes on with a literal: the block is decoded with token events from
// the buffer's first byte, so the match must wait for the next call.
bytes match_to_the_last_byte() {
    constexpr std::size_t matches = (mird_streams::WINDOW_BUFFER - 1) / 258;
    constexpr std::size_t last = mird_streams::WINDOW_BUFFER - 1 - matches * 258;
    static_assert(last >= 227 && last <= 257, "length symbol 284's range");
    bit_writer w;
    fixed_header(w, true);
    fixed_symbol(w, 'a');
    for (std::size_t i = 0; i < matches; ++i) {
        fixed_symbol(w, 285); // length 258
        w.code(0, 5);         // distance 1
    }
    fixed_symbol(w, 284);                              // length 227 +
    w.bits(static_cast<std::uint32_t>(last - 227), 5); // the rest
    w.code(0, 5);                                      // distance 1
    fixed_symbol(w, 'b');
    for (int i = 0; i < 20000; ++i) {
        fixed_symbol(w, 285); // length 258
        w.code(0, 5);         // distance 1
    }
    fixed_symbol(w, 256);
    return w.out;
}

bytes zeros(std::size_t size) {
    return bytes(size, 0);
}

struct long_case {
    const char* name;
    bytes stream;
    bytes history; // given before the stream
    int result;
};

std::vector<long_case> long_cases() {
    bytes cut = long_blocks();
    cut.resize(cut.size() * 2 / 3); // in the long dynamic block
    bytes history(32768);
    for (std::size_t i = 0; i < history.size(); ++i) {
        history[i] = static_cast<unsigned char>(i * 7);
    }
    return {
        {"zlib, many blocks", raw_deflate(sample_text(LONG, 5)), {}, MIRD_OK},
        {"zlib, stored blocks", raw_deflate(random_bytes(LONG, 6), 0), {}, MIRD_OK},
        {"zlib, zeros", raw_deflate(zeros(3 * LONG), 9), {}, MIRD_OK},
        {"long blocks", long_blocks(), {}, MIRD_OK},
        {"cut in a long block", cut, {}, MIRD_NO_INPUT},
        {"bad symbol in a long block", long_block_bad_symbol(), {}, MIRD_BAD_SYMBOL},
        {"into the history", history_first(), history, MIRD_OK},
        {"a match to the last byte", match_to_the_last_byte(), {}, MIRD_OK},
    };
}

void expect_same(const checked_stream& got, const checked_stream& want) {
    EXPECT_EQ(got.result, want.result);
    EXPECT_EQ(got.produced, want.produced);
    EXPECT_EQ(got.consumed, want.consumed);
    EXPECT_EQ(got.failed, want.failed);
    if (want.failed) {
        EXPECT_EQ(got.failure.code, want.failure.code);
        EXPECT_EQ(got.failure.block_type, want.failure.block_type);
        EXPECT_EQ(got.failure.block, want.failure.block);
        EXPECT_EQ(got.failure.block_bit, want.failure.block_bit);
        EXPECT_EQ(got.failure.bit, want.failure.bit);
        EXPECT_EQ(got.failure.out, want.failure.out);
    }
    EXPECT_EQ(got.checksum_known, want.checksum_known);
    EXPECT_EQ(got.checksum, want.checksum);
    EXPECT_EQ(got.checksum_verdict, want.checksum_verdict);
    ASSERT_EQ(got.blocks.size(), want.blocks.size());
    for (std::size_t i = 0; i < got.blocks.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        const mird_streams::block_summary& g = got.blocks[i];
        const mird_streams::block_summary& w = want.blocks[i];
        EXPECT_EQ(g.index, w.index);
        EXPECT_EQ(g.bit, w.bit);
        EXPECT_EQ(g.header_bits, w.header_bits);
        EXPECT_EQ(g.out, w.out);
        EXPECT_EQ(g.type, w.type);
        EXPECT_EQ(g.final, w.final);
        EXPECT_EQ(g.ended, w.ended);
        if (w.ended) {
            EXPECT_EQ(g.end_bit, w.end_bit);
            EXPECT_EQ(g.out_bytes, w.out_bytes);
            EXPECT_EQ(g.literals, w.literals);
            EXPECT_EQ(g.matches, w.matches);
            EXPECT_EQ(g.end_bits, w.end_bits);
        }
        EXPECT_EQ(g.len, w.len);
        EXPECT_EQ(g.data_byte, w.data_byte);
        EXPECT_EQ(g.hlit, w.hlit);
        EXPECT_EQ(g.hdist, w.hdist);
        EXPECT_EQ(g.hclen, w.hclen);
    }
    ASSERT_EQ(got.headers.size(), want.headers.size());
    for (std::size_t i = 0; i < got.headers.size(); ++i) {
        EXPECT_EQ(got.headers[i].block, want.headers[i].block);
        EXPECT_EQ(got.headers[i].litlen, want.headers[i].litlen);
        EXPECT_EQ(got.headers[i].dist, want.headers[i].dist);
    }
}

TEST(WindowedDecode, GivesTheRecordOfTheRebuiltBytes) {
    for (const long_case& c : long_cases()) {
        SCOPED_TRACE(c.name);
        stream_expectations expect;
        expect.checksum = check_kind::crc32;
        expect.history = c.history.empty() ? nullptr : c.history.data();
        expect.history_size = c.history.size();
        decode_wants wants;
        wants.headers = true;
        decode_wants rebuilt_wants = wants;
        rebuilt_wants.bytes = true;
        const checked_stream rebuilt =
            decode_checked(c.stream.data(), c.stream.size(), expect, rebuilt_wants, nullptr);
        ASSERT_EQ(rebuilt.result, c.result);
        ASSERT_GT(rebuilt.produced, mird_streams::WINDOW_BUFFER) << "the buffer is reused";
        if (c.result == MIRD_OK) {
            EXPECT_EQ(rebuilt.checksum, zlib_crc32(rebuilt.bytes));
        }
        const checked_stream got =
            decode_checked(c.stream.data(), c.stream.size(), expect, wants, nullptr);
        expect_same(got, rebuilt);
        // With the checksum stated, right and wrong.
        expect.checksum_stated = true;
        expect.stated_checksum = rebuilt.checksum;
        EXPECT_EQ(decode_checked(c.stream.data(), c.stream.size(), expect, wants, nullptr)
                      .checksum_verdict,
                  c.result == MIRD_OK ? check_status::ok : check_status::unchecked);
        expect.stated_checksum = rebuilt.checksum ^ 1;
        EXPECT_EQ(decode_checked(c.stream.data(), c.stream.size(), expect, wants, nullptr)
                      .checksum_verdict,
                  c.result == MIRD_OK ? check_status::mismatch : check_status::unchecked);
    }
}

} // namespace
