// Decoding with events (mird_with_events): every event with its bit offset,
// the same as the reference walk finds; exact positions on valid streams;
// where a failure is reported; stopping from each kind of event; and a
// record of null functions costing nothing but changing nothing.
#include "event_checks.h"
#include "event_log.h"
#include "reference_walk.h"
#include "stream_builder.h"
#include "stream_sets.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The event lines mird reports for `stream`, in measuring mode or into a
// buffer of `capacity` bytes.
std::string event_text(const bytes& stream, std::optional<std::uint64_t> capacity = {}) {
    event_log::recorder recorder;
    const mird_events events = recorder.events();
    bytes source(stream);
    bytes target(capacity.value_or(0));
    std::uint64_t produced = capacity.value_or(0);
    std::uint64_t consumed = source.size();
    mird_with_events(capacity ? target.data() : nullptr, &produced, source.data(), &consumed,
                     &events);
    return recorder.text;
}

void expect_events_of_the_walk(const bytes& stream, const std::string& label) {
    SCOPED_TRACE(label);
    reference::walk_options options;
    options.log_events = true;
    const reference::walk_outcome walk = reference::walk(stream.data(), stream.size(), options);
    EXPECT_EQ(event_text(stream), walk.events);
    // Into exactly the room the stream needs, the events are the same.
    EXPECT_EQ(event_text(stream, walk.produced), walk.events);
}

TEST(Events, AsTheWalkFindsThemOnEveryFixture) {
    for (const fixture& f : seed_fixtures()) {
        expect_events_of_the_walk(f.stream, f.line);
    }
    for (const bytes& stream : valid_streams()) {
        expect_events_of_the_walk(stream, to_hex(stream, 32));
    }
}

TEST(Events, AsTheWalkFindsThemOnDamagedStreams) {
    // Flipped bits and cut ends reach every failure code at many positions.
    std::mt19937 random(7);
    int failures = 0;
    for (const bytes& stream : valid_streams()) {
        for (int round = 0; round < 40; ++round) {
            bytes damaged(stream);
            const std::size_t flips = 1 + random() % 3;
            for (std::size_t i = 0; i < flips && !damaged.empty(); ++i) {
                damaged[random() % damaged.size()] ^=
                    static_cast<unsigned char>(1u << random() % 8);
            }
            if (round % 4 == 0 && !damaged.empty()) {
                damaged.resize(random() % damaged.size());
            }
            reference::walk_options options;
            options.log_events = true;
            const reference::walk_outcome walk =
                reference::walk(damaged.data(), damaged.size(), options);
            failures += walk.result != MIRD_OK ? 1 : 0;
            ASSERT_EQ(event_text(damaged), walk.events) << to_hex(damaged, 64);
        }
    }
    EXPECT_GT(failures, 500);
}

TEST(Events, PositionsAreExactOnValidStreams) {
    for (const bytes& stream : valid_streams()) {
        expect_exact_positions(stream, to_hex(stream, 32));
    }
    // Longer streams of several settings: many blocks, offsets in the
    // millions.
    const bytes text = sample_data(data_kind::text, 700000, 3);
    for (const int level : {1, 6, 9}) {
        expect_exact_positions(zlib_deflate(text, level, 15, 8, Z_DEFAULT_STRATEGY),
                               "zlib level " + std::to_string(level));
    }
    expect_exact_positions(libdeflate_compress(sample_data(data_kind::binary, 300000, 4), 12),
                           "libdeflate 12");
}

// Where each failure is reported: its block, the block's type and start, and
// how many bits had been read when the fault was found.
struct failure_case {
    const char* name;
    bytes stream;
    mird_failure expected; // code, block_type, block, block_bit, bit, out
};

bytes build(void (*write)(bit_writer&)) {
    bit_writer w;
    write(w);
    return w.out;
}

TEST(Events, FailuresSayWhere) {
    const failure_case cases[] = {
        // Nothing to read: the first header bit runs out.
        {"empty input", {}, {MIRD_NO_INPUT, -1, 0, 0, 0, 0}},
        // 07: BFINAL 1, BTYPE 11, found after the 3 header bits.
        {"reserved type", from_hex("07"), {MIRD_RESERVED_BLOCK, 3, 0, 0, 3, 0}},
        // 02: a fixed block header, then the input ends while a code is
        // read: every one of the 8 bits was read.
        {"fixed block cut", from_hex("02"), {MIRD_NO_INPUT, 1, 0, 0, 8, 0}},
        // 4B 4C 02: 'a', 'b' (3 + 8 + 8 bits), then the 7-bit length code
        // 257 runs out: the two literals were produced.
        {"cut after literals", from_hex("4B 4C 02"), {MIRD_NO_INPUT, 1, 0, 0, 24, 2}},
        // 4B 4C 02 41: 'a', 'b', a match of 4 at distance 2 (to bit 31),
        // then the end-of-block code runs out: 2 + 4 bytes.
        {"cut after a match", from_hex("4B 4C 02 41"), {MIRD_NO_INPUT, 1, 0, 0, 32, 6}},
        // 01 05 00 FB FF: LEN 5, and the first NLEN byte is wrong: 4 bytes
        // read.
        {"first complement byte",
         from_hex("01 05 00 FB FF 68"),
         {MIRD_STORED_LENGTH, 0, 0, 0, 32, 0}},
        {"second complement byte",
         from_hex("01 05 00 FA FE 68"),
         {MIRD_STORED_LENGTH, 0, 0, 0, 40, 0}},
        // LEN 5 with 2 data bytes: found after LEN and NLEN, before the data.
        {"stored data short", from_hex("01 05 00 FA FF 68 69"), {MIRD_NO_INPUT, 0, 0, 0, 40, 0}},
        // F5 00 00: a dynamic header with HLIT 30: 3 + 14 bits.
        {"HLIT too large", from_hex("F5 00 00"), {MIRD_TOO_MANY_CODES, 2, 0, 0, 17, 0}},
        // 05 00 02 00: HCLEN 0, so four 3-bit lengths: 3 + 14 + 12 bits.
        {"code-length code incomplete",
         from_hex("05 00 02 00"),
         {MIRD_BAD_CODELEN_CODE, 2, 0, 0, 29, 0}},
        // 03 02 00: fixed block, length code 257 (7 bits), distance code 0
        // (5 bits): 3 + 7 + 5 bits, distance 1 with nothing produced.
        {"match too far", from_hex("03 02 00"), {MIRD_DISTANCE_TOO_FAR, 1, 0, 0, 15, 0}},
        // 4B 1C 03: 'a' (8 bits), then symbol 286 (8 bits).
        {"symbol 286", from_hex("4B 1C 03"), {MIRD_BAD_SYMBOL, 1, 0, 0, 19, 1}},
        // 'a', length code 257, then distance pattern 11110 read on to 15
        // bits: 3 + 8 + 7 + 15.
        {"fixed distance 30",
         build([](bit_writer& w) {
             fixed_header(w, true);
             fixed_symbol(w, 'a');
             fixed_symbol(w, 257);
             w.code(0x1E, 5);
             w.bits(0, 10);
         }),
         {MIRD_BAD_SYMBOL, 1, 0, 0, 33, 1}},
        // A stored block of one byte (3 + 5 padding + 32 + 8 bits), then a
        // reserved block at bit 48: found at bit 51, in block 1.
        {"second block reserved",
         build([](bit_writer& w) {
             stored_block(w, false, {'x'});
             w.bits(1, 1);
             w.bits(3, 2);
         }),
         {MIRD_RESERVED_BLOCK, 3, 1, 48, 51, 1}},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        const events_outcome got = decode_with_events(c.stream);
        EXPECT_EQ(got.result, c.expected.code);
        ASSERT_EQ(got.events.failures.size(), 1u);
        const mird_failure& f = got.events.failures[0];
        EXPECT_EQ(f.code, c.expected.code);
        EXPECT_EQ(f.block_type, c.expected.block_type);
        EXPECT_EQ(f.block, c.expected.block);
        EXPECT_EQ(f.block_bit, c.expected.block_bit);
        EXPECT_EQ(f.bit, c.expected.bit);
        EXPECT_EQ(f.out, c.expected.out);
    }
}

TEST(Events, NoRoomIsAFailureToo) {
    // 4B 4C 02 41 00: 'a', 'b', then a match of 4 at distance 2. With room
    // for 5 bytes the match is reported, then found not to fit after its
    // 3 + 8 + 8 + 7 + 5 bits.
    const events_outcome got = decode_with_events(from_hex("4B 4C 02 41 00"), 5);
    EXPECT_EQ(got.result, MIRD_NO_ROOM);
    EXPECT_EQ(got.produced, 5u) << "counts untouched";
    ASSERT_EQ(got.events.failures.size(), 1u);
    EXPECT_EQ(got.events.failures[0].bit, 31u);
    EXPECT_EQ(got.events.failures[0].out, 2u) << "the match that found no room is not counted";
    ASSERT_EQ(got.events.tokens.size(), 1u);
    EXPECT_EQ(got.events.tokens[0].size(), 3u);
}

// Stops at the n-th call of one kind of event.
struct stopper {
    int kind; // 0 block, 1 literal, 2 match, 3 block end
    int stop_at;
    int calls = 0;
    bool stopped = false;
    int calls_after_stop = 0;

    int count(int k) {
        if (stopped) {
            ++calls_after_stop;
            return 0;
        }
        if (k != kind) {
            return 0;
        }
        ++calls;
        stopped = calls == stop_at;
        return stopped ? 1 : 0;
    }
    static stopper& of(void* c) { return *static_cast<stopper*>(c); }
};

TEST(Events, AnyFunctionMayStop) {
    // Two blocks: fixed 'a' 'b' + match (4, 2), then a stored "xy".
    const bytes stream = build([](bit_writer& w) {
        fixed_header(w, false);
        fixed_symbol(w, 'a');
        fixed_symbol(w, 'b');
        fixed_symbol(w, 258); // length 4
        w.code(1, 5);         // distance 2
        fixed_symbol(w, 256);
        stored_block(w, true, {'x', 'y'});
    });
    // Where each stop leaves the counts: bytes produced, and the byte that
    // holds the last bit read.
    struct stop_case {
        int kind;
        int stop_at;
        std::uint64_t produced;
        std::uint64_t consumed;
    };
    const stop_case cases[] = {
        {0, 1, 0, 1},  // at the fixed block's header: 3 bits read
        {1, 2, 2, 3},  // after 'b': 3 + 8 + 8 bits
        {2, 1, 2, 4},  // at the match, before it is copied: 3 + 16 + 7 + 5 bits
        {3, 1, 6, 5},  // at the end of the fixed block: + 7 bits
        {0, 2, 6, 10}, // at the stored block's header, LEN and NLEN read
        {3, 2, 8, 12}, // at the end of the final block: stopping there still says so
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " call " + std::to_string(c.stop_at));
        stopper s{c.kind, c.stop_at};
        mird_events events{};
        events.context = &s;
        events.block = [](void* x, const mird_block*) { return stopper::of(x).count(0); };
        events.literal = [](void* x, const mird_literal*) { return stopper::of(x).count(1); };
        events.match = [](void* x, const mird_match*) { return stopper::of(x).count(2); };
        events.block_end = [](void* x, const mird_block_end*) { return stopper::of(x).count(3); };
        events.failure = [](void* x, const mird_failure*) { ++stopper::of(x).calls_after_stop; };
        for (const bool inflate : {false, true}) {
            s.calls = 0;
            s.stopped = false;
            s.calls_after_stop = 0;
            bytes out(64);
            std::uint64_t produced = inflate ? out.size() : 0;
            std::uint64_t consumed = stream.size();
            const int result = mird_with_events(inflate ? out.data() : nullptr, &produced,
                                                stream.data(), &consumed, &events);
            EXPECT_EQ(result, MIRD_STOPPED);
            EXPECT_EQ(produced, c.produced);
            EXPECT_EQ(consumed, c.consumed);
            EXPECT_EQ(s.calls_after_stop, 0) << "nothing is reported after a stop";
        }
    }
}

TEST(Events, NullFunctionsChangeNothing) {
    mird_events nothing{};
    mird_events failure_only{};
    failure_only.failure = [](void*, const mird_failure*) {};
    for (const fixture& f : seed_fixtures()) {
        SCOPED_TRACE(f.line);
        const decode_outcome plain = run_mird(f.stream, {}, false);
        for (const mird_events* events :
             {static_cast<const mird_events*>(nullptr), static_cast<const mird_events*>(&nothing),
              static_cast<const mird_events*>(&failure_only)}) {
            std::uint64_t produced = UNTOUCHED;
            std::uint64_t consumed = f.stream.size();
            EXPECT_EQ(mird_with_events(nullptr, &produced, f.stream.data(), &consumed, events),
                      plain.result);
            EXPECT_EQ(produced, plain.produced);
            EXPECT_EQ(consumed, plain.consumed);
        }
    }
}

TEST(ResultText, EveryCodeHasItsOwnPhrase) {
    std::vector<std::string> seen;
    for (int code = MIRD_BAD_START; code <= MIRD_STOPPED; ++code) {
        const std::string text = mird_result_text(code);
        EXPECT_NE(text, "unknown result code") << code;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0) << code;
        seen.push_back(text);
    }
    EXPECT_STREQ(mird_result_text(4), "unknown result code");
    EXPECT_STREQ(mird_result_text(-12), "unknown result code");
    EXPECT_STREQ(mird_result_text(MIRD_BAD_CODELEN_CODE),
                 "the code-length code is over-subscribed or incomplete");
    // Added last, with the next free number: the others keep theirs.
    EXPECT_EQ(MIRD_BAD_START, -11);
    EXPECT_STREQ(mird_result_text(MIRD_BAD_START), "the start record cannot be followed");
}

} // namespace
