// The checked stream decode (streams/checked_stream.h): every way it can
// take to the bytes (into a buffer inline or with a thread, or rebuilt from
// the events, with the stated size right, short, long or absent) gives one
// record, the record's checksum is zlib's, its verdict follows the stated
// checksum, and events_for passes exactly the member functions an object
// has.
#include "container_support.h"
#include "stream_builder.h"

#include <streams/checked_stream.h>
#include <streams/event_adapter.h>

#include <gtest/gtest.h>

namespace {

using namespace container_test;
using mird_streams::checked_stream;
using mird_streams::decode_checked;
using mird_streams::decode_wants;
using mird_streams::stream_expectations;

// A stored block "ab", then a final fixed block: 'c' and a match of length
// 3 at distance 3, "abc". Decodes to "abcabc".
bytes stored_then_fixed() {
    bit_writer w;
    stored_block(w, false, to_bytes("ab")); // header, LEN 2, NLEN, "ab"
    fixed_header(w, true);                  // BFINAL 1, BTYPE 01
    fixed_symbol(w, 'c');                   // literal 'c'
    fixed_symbol(w, 257);                   // length 3, no extra bits
    w.code(2, 5);                           // distance code 2: distance 3
    fixed_symbol(w, 256);                   // end of block
    return w.out;
}

struct stream_case {
    const char* name;
    bytes stream;
    bytes decoded; // what it decodes to, or for a stream that fails, a prefix of it
    int result;
};

std::vector<stream_case> stream_cases() {
    const bytes small = sample_text(5000, 3);
    // Over the 1 MiB up to which a stated size is checksummed inline.
    const bytes large = sample_text(3u << 20, 4);
    bytes cut = raw_deflate(small);
    cut.resize(cut.size() / 2);
    return {
        {"small text", raw_deflate(small), small, MIRD_OK},
        {"large text", raw_deflate(large), large, MIRD_OK},
        {"stored then fixed", stored_then_fixed(), to_bytes("abcabc"), MIRD_OK},
        {"cut in half", cut, small, MIRD_NO_INPUT},
        // A fixed block whose first token is a match: it reaches too far.
        {"match too far", from_hex("03 02 00"), {}, MIRD_DISTANCE_TOO_FAR},
    };
}

// The fields that must not depend on the way taken.
void expect_same(const checked_stream& got, const checked_stream& want) {
    EXPECT_EQ(got.result, want.result);
    EXPECT_EQ(got.produced, want.produced);
    EXPECT_EQ(got.consumed, want.consumed);
    EXPECT_EQ(got.failed, want.failed);
    EXPECT_EQ(got.failure.bit, want.failure.bit);
    EXPECT_EQ(got.failure.out, want.failure.out);
    EXPECT_EQ(got.checksum_known, want.checksum_known);
    EXPECT_EQ(got.checksum, want.checksum);
    ASSERT_EQ(got.blocks.size(), want.blocks.size());
    for (std::size_t i = 0; i < got.blocks.size(); ++i) {
        EXPECT_EQ(got.blocks[i].end_bit, want.blocks[i].end_bit) << "block " << i;
        EXPECT_EQ(got.blocks[i].out_bytes, want.blocks[i].out_bytes) << "block " << i;
        EXPECT_EQ(got.blocks[i].ended, want.blocks[i].ended) << "block " << i;
    }
}

TEST(CheckedStream, EveryWayGivesOneRecord) {
    for (const stream_case& c : stream_cases()) {
        SCOPED_TRACE(c.name);
        stream_expectations expect;
        expect.checksum = check_kind::crc32;
        decode_wants bytes_too;
        bytes_too.bytes = true;
        // From the events, the bytes rebuilt: the reference for the others.
        const checked_stream rebuilt =
            decode_checked(c.stream.data(), c.stream.size(), expect, bytes_too, nullptr);
        EXPECT_EQ(rebuilt.result, c.result);
        ASSERT_EQ(rebuilt.bytes.size(), rebuilt.produced);
        ASSERT_LE(rebuilt.produced, c.decoded.size());
        EXPECT_TRUE(std::equal(rebuilt.bytes.begin(), rebuilt.bytes.end(), c.decoded.begin()));
        if (c.result == MIRD_OK) {
            EXPECT_EQ(rebuilt.produced, c.decoded.size());
            EXPECT_EQ(rebuilt.consumed, c.stream.size());
            EXPECT_TRUE(rebuilt.checksum_known);
            EXPECT_EQ(rebuilt.checksum, zlib_crc32(c.decoded));
        } else {
            EXPECT_FALSE(rebuilt.checksum_known);
        }
        if (c.result == MIRD_NO_INPUT) {
            EXPECT_GT(rebuilt.produced, 0u) << "the bytes before the input ran out";
            EXPECT_EQ(rebuilt.consumed, c.stream.size());
        }

        const std::uint64_t exact = c.decoded.size();
        const std::uint64_t stated_sizes[] = {0, exact, exact > 1 ? exact - 1 : 1, exact + 100};
        for (const std::uint64_t stated : stated_sizes) {
            for (const bool keep : {false, true}) {
                SCOPED_TRACE("stated " + std::to_string(stated) + (keep ? ", bytes" : ""));
                expect.stated_size = stated;
                decode_wants wants;
                wants.bytes = keep;
                const checked_stream got =
                    decode_checked(c.stream.data(), c.stream.size(), expect, wants, nullptr);
                expect_same(got, rebuilt);
                if (keep) {
                    EXPECT_EQ(got.bytes, rebuilt.bytes);
                }
            }
        }
    }
}

TEST(CheckedStream, VerdictFollowsTheStatedChecksum) {
    const bytes text = sample_text(2000, 5);
    const bytes good = raw_deflate(text);
    bytes cut = good;
    cut.resize(cut.size() - 10);
    struct verdict_case {
        const char* name;
        const bytes* stream;
        bool stated;
        std::uint32_t value;
        check_status verdict;
    };
    const verdict_case cases[] = {
        {"none stated", &good, false, 0, check_status::absent},
        {"right", &good, true, zlib_crc32(text), check_status::ok},
        {"wrong", &good, true, zlib_crc32(text) ^ 1, check_status::mismatch},
        {"stream fails", &cut, true, zlib_crc32(text), check_status::unchecked},
    };
    for (const verdict_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::uint64_t stated_size : {std::uint64_t{0}, std::uint64_t{text.size()}}) {
            stream_expectations expect;
            expect.checksum = check_kind::crc32;
            expect.checksum_stated = c.stated;
            expect.stated_checksum = c.value;
            expect.stated_size = stated_size;
            const checked_stream got =
                decode_checked(c.stream->data(), c.stream->size(), expect, {}, nullptr);
            EXPECT_EQ(got.checksum_verdict, c.verdict);
        }
    }
}

// A handler with only some of the member functions.
struct literal_counter {
    int literals = 0;
    int on_literal(const mird_literal&) {
        ++literals;
        return 0;
    }
};

// One with all of them, that stops at its first match.
struct every_event {
    int blocks = 0, literals = 0, matches = 0, ends = 0, failures = 0;
    int on_block(const mird_block&) { return ++blocks, 0; }
    int on_literal(const mird_literal&) { return ++literals, 0; }
    int on_match(const mird_match&) { return ++matches, 1; }
    int on_block_end(const mird_block_end&) { return ++ends, 0; }
    void on_failure(const mird_failure&) { ++failures; }
};

TEST(EventAdapter, PassesTheMemberFunctionsTheObjectHas) {
    const bytes stream = stored_then_fixed();
    std::uint64_t produced = 0;
    std::uint64_t consumed = stream.size();

    literal_counter counter;
    const mird_events some = mird_streams::events_for(counter);
    EXPECT_EQ(some.context, &counter);
    EXPECT_NE(some.literal, nullptr);
    EXPECT_EQ(some.block, nullptr);
    EXPECT_EQ(some.match, nullptr);
    EXPECT_EQ(some.block_end, nullptr);
    EXPECT_EQ(some.failure, nullptr);
    EXPECT_EQ(mird_with_events(nullptr, &produced, stream.data(), &consumed, &some), MIRD_OK);
    EXPECT_EQ(counter.literals, 1);

    every_event all;
    const mird_events each = mird_streams::events_for(all);
    consumed = stream.size();
    EXPECT_EQ(mird_with_events(nullptr, &produced, stream.data(), &consumed, &each), MIRD_STOPPED)
        << "the match's non-zero return stops";
    EXPECT_EQ(all.blocks, 2);
    EXPECT_EQ(all.literals, 1);
    EXPECT_EQ(all.matches, 1);
    EXPECT_EQ(all.ends, 1);
    EXPECT_EQ(all.failures, 0);
    const bytes too_far = from_hex("03 02 00");
    consumed = too_far.size();
    every_event failing;
    const mird_events failing_events = mird_streams::events_for(failing);
    mird_with_events(nullptr, &produced, too_far.data(), &consumed, &failing_events);
    EXPECT_EQ(failing.failures, 0) << "stopped at the match, before it was refused";
}

// A sink handler with tokens only, which counts them by block.
struct token_counter {
    std::vector<std::uint64_t> blocks; // of each token, in order
    void on_literal(const mird_literal&, std::uint64_t block) { blocks.push_back(block); }
    void on_match(const mird_match&, std::uint64_t block) { blocks.push_back(block); }
};

TEST(EventAdapter, SinkForPassesTheMemberFunctionsTheObjectHas) {
    token_counter counter;
    const mird_streams::stream_sink sink = mird_streams::sink_for(counter);
    EXPECT_EQ(sink.context, &counter);
    EXPECT_EQ(sink.block, nullptr);
    EXPECT_EQ(sink.block_end, nullptr);
    const bytes stream = stored_then_fixed();
    const checked_stream got = decode_checked(stream.data(), stream.size(), {}, {}, &sink);
    EXPECT_EQ(got.result, MIRD_OK);
    // 'c' and the match, both in block 1 (block 0 is stored).
    EXPECT_EQ(counter.blocks, (std::vector<std::uint64_t>{1, 1}));
}

} // namespace
