// The decoder as a caller sees it: for each stream, the result, the counts
// written back (or not), the bytes inflated and the token trace, in
// measuring mode and into a buffer.
#include "stream_builder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::vector<decode_case> entry_and_stored_cases() {
    return {
        {"empty_input", {}, {}, 2, 0, 0, ""},
        {"empty_fixed_block", from_hex("03 00"), {}, 0, 0, 2, ""},
        {"reserved_type_final", from_hex("07"), {}, -1, 0, 1, ""},
        {"reserved_type_not_final", from_hex("06"), {}, -1, 0, 1, ""},
        {"non_final_block_then_end", from_hex("00 00 00 FF FF"), {}, 2, 0, 0, ""},
        {"fixed_header_then_end", from_hex("02"), {}, 2, 0, 0, ""},
        {"trailing_bytes_not_consumed", from_hex("03 00 AA BB"), {}, 0, 0, 2, ""},
        {"empty_stored", from_hex("01 00 00 FF FF"), {}, 0, 0, 5, ""},
        {"stored_hello", from_hex("01 05 00 FA FF 68 65 6C 6C 6F"), {}, 0, 5, 10, ""},
        {"stored_hello_into_5", from_hex("01 05 00 FA FF 68 65 6C 6C 6F"), 5, 0, 5, 10, "",
         "68 65 6C 6C 6F"},
        {"stored_hello_into_4", from_hex("01 05 00 FA FF 68 65 6C 6C 6F"), 4, 1, 0, 0, ""},
        {"stored_first_complement_wrong",
         from_hex("01 05 00 FB FF 68 65 6C 6C 6F"),
         {},
         -2,
         0,
         4,
         ""},
        {"stored_second_complement_wrong",
         from_hex("01 05 00 FA FE 68 65 6C 6C 6F"),
         {},
         -2,
         0,
         5,
         ""},
        {"stored_length_fields_short", from_hex("01 05 00 FA"), {}, 2, 0, 0, ""},
        {"stored_data_short", from_hex("01 05 00 FA FF 68 69"), {}, 2, 0, 0, ""},
        {"stored_header_bits_rest_ignored", from_hex("F9 00 00 FF FF"), {}, 0, 0, 5, ""},
        {"two_stored_blocks", from_hex("00 02 00 FD FF 61 62 01 01 00 FE FF 63"), 3, 0, 3, 13, "",
         "61 62 63"},
    };
}

std::vector<decode_case> symbol_loop_cases() {
    return {
        {"one_literal", from_hex("4B 04 00"), {}, 0, 1, 3, "(L, 1)\n"},
        {"one_literal_into_1", from_hex("4B 04 00"), 1, 0, 1, 3, "(L, 1)\n", "61"},
        {"ten_a", from_hex("4B 4C 84 01 00"), {}, 0, 10, 5, "(L, 2)\n(M, 8, 1)\n"},
        {"overlapping_match", from_hex("4B 4C 02 41 00"), 6, 0, 6, 5, "(L, 2)\n(M, 4, 2)\n",
         "61 62 61 62 61 62"},
        {"match_finds_no_room", from_hex("4B 4C 02 41 00"), 5, 1, 0, 0, "(L, 2)\n(M, 4, 2)\n"},
        {"literal_finds_no_room", from_hex("4B 4C 02 41 00"), 1, 1, 0, 0, ""},
        {"match_before_any_byte", from_hex("03 02 00"), {}, -10, 0, 2, "(M, 3, 1)\n"},
        {"match_one_too_far", from_hex("4B 04 42 00"), {}, -10, 1, 3, "(L, 1)\n(M, 3, 2)\n"},
        {"symbol_286", from_hex("4B 1C 03"), {}, -9, 1, 3, ""},
        {"symbol_287",
         build([](bit_writer& w) {
             fixed_header(w, true);
             fixed_symbol(w, 287);
         }),
         {},
         -9,
         0,
         ALL,
         ""},
        {"run_per_block", from_hex("4A 04 2C 09 00"), {}, 0, 2, 5, "(L, 1)\n(L, 1)\n"},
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
             fixed_symbol(w, 285);
             w.code(0, 5); // distance symbol 0: distance 1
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
             stored_block(w, false, filled(32768, 0x55));
             fixed_header(w, true);
             fixed_symbol(w, 257);
             w.code(29, 5);      // distance symbol 29
             w.bits(0x1FFF, 13); // all extra bits: 24577 + 8191
             fixed_symbol(w, 256);
         }),
         {},
         0,
         32771,
         ALL,
         "(M, 3, 32768)\n"},
        {"distance_32768_one_byte_short",
         build([](bit_writer& w) {
             stored_block(w, false, filled(32767, 0x55));
             fixed_header(w, true);
             fixed_symbol(w, 257);
             w.code(29, 5);
             w.bits(0x1FFF, 13);
         }),
         {},
         -10,
         32767,
         ALL,
         "(M, 3, 32768)\n"},
        {"distance_counts_every_earlier_block",
         build([](bit_writer& w) {
             stored_block(w, false, filled(32767, 0x55));
             fixed_header(w, false);
             fixed_symbol(w, 'x');
             fixed_symbol(w, 256);
             fixed_header(w, true);
             fixed_symbol(w, 257);
             w.code(29, 5);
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
        {"too_many_litlen_codes", from_hex("F5 00 00"), {}, -3, 0, 3, ""},
        {"too_many_distance_codes", from_hex("ED 1E 00"), {}, -3, 0, 3, ""},
        {"codelen_code_incomplete", from_hex("05 00 02 00"), {}, -4, 0, ALL, ""},
        {"codelen_code_over_subscribed", from_hex("05 00 92 00"), {}, -4, 0, ALL, ""},
        {"repeat_before_any_length", from_hex("05 00 02 24"), {}, -5, 0, ALL, ""},
        {"repeat_past_the_end", from_hex("05 00 80 E4 FF 1F"), {}, -6, 0, ALL, ""},
        {"codelen_code_empty", from_hex("05 00 00 00 00 00"), {}, -9, 0, ALL, ""},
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
    cases.push_back({"no_end_of_block_code",
                     build([](bit_writer& w) {
                         dynamic_header(w, true, litlen_lengths({{'a', 1}, {'b', 1}}), {1});
                         w.code(0, 1); // 'a'
                         w.code(1, 1); // 'b'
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
