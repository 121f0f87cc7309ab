// Canonical code tables: what the builder reports for complete, incomplete,
// over-subscribed and empty codes, and which symbol each bit pattern decodes to.
#include "code_table.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace mird_decoder;

// A pattern that matches no code expects bits_read 15, because the decoder tries each length up to
// the longest before it gives up.
struct probe {
    const char* bits; // the code as sent, first bit first
    int symbol;       // expected symbol, or MIRD_BAD_SYMBOL
    int bits_read;    // how many bits decode_symbol took
};

struct table_case {
    const char* name;
    std::vector<std::int16_t> lengths;
    int result;                       // what build_code_table returns
    std::vector<std::int16_t> sorted; // expected sorted_symbols, when checked
    std::vector<probe> probes;
};

// Symbols 0-143 and 280-287 keep the initial 8 bits. The lengths fill the code space exactly:
// 24/128 + 152/256 + 112/512 = 1, hence result 0 in the case that uses them.
std::vector<std::int16_t> fixed_litlen_lengths() {
    std::vector<std::int16_t> lengths(288, 8);
    for (int s = 144; s < 256; ++s) {
        lengths[static_cast<std::size_t>(s)] = 9;
    }
    for (int s = 256; s < 280; ++s) {
        lengths[static_cast<std::size_t>(s)] = 7;
    }
    return lengths;
}

const char* const fifteen_zeros = "000000000000000";

// A positive result is the number of 15-bit patterns left unused: thirty 5-bit codes cover 30 x
// 1024 of 32768, leaving 2048, or 1 << 11. A table with no codes at all still gives 0. Shorter
// codes come first in value, so the 24 seven-bit codes push the first 8-bit one to 48, 00110000.
std::vector<table_case> cases() {
    return {
        {"two_one_bit_codes", {1, 1}, 0, {0, 1}, {{"0", 0, 1}, {"1", 1, 1}}},
        {"over_subscribed", {1, 1, 1}, -1, {}, {}},
        {"one_code_incomplete", {1}, 1 << 14, {0}, {{"0", 0, 1}, {"1", MIRD_BAD_SYMBOL, 15}}},
        {"no_codes", {0, 0, 0, 0, 0}, 0, {}, {{fifteen_zeros, MIRD_BAD_SYMBOL, 15}}},
        {"small_example",
         {2, 1, 3, 3},
         0,
         {1, 0, 2, 3},
         {{"0", 1, 1}, {"10", 0, 2}, {"110", 2, 3}, {"111", 3, 3}}},
        {"fixed_litlen",
         fixed_litlen_lengths(),
         0,
         {},
         {{"0000000", 256, 7},
          {"00110000", 0, 8},
          {"10111111", 143, 8},
          {"110010000", 144, 9},
          {"111111111", 255, 9},
          {"11000000", 280, 8},
          {"11000111", 287, 8}}},
        {"fixed_distance",
         std::vector<std::int16_t>(30, 5),
         1 << 11,
         {},
         {{"00000", 0, 5}, {"11101", 29, 5}, {"111100000000000", MIRD_BAD_SYMBOL, 15}}},
        {"one_fifteen_bit_code", {0, 15, 0}, (1 << 15) - 1, {1}, {{fifteen_zeros, 1, 15}}},
    };
}

// GoogleTest finds this by argument-dependent lookup, so a failing case prints its name instead of
// raw bytes.
void PrintTo(const table_case& c, std::ostream* os) {
    *os << c.name;
}

class CodeTable : public testing::TestWithParam<table_case> {};

TEST_P(CodeTable, BuildsAndDecodes) {
    const table_case& c = GetParam();
    std::int16_t counts[MAX_CODE_BITS + 1];
    // The extra slot keeps data() usable for an empty list, and -1 shows up any entry the builder
    // failed to write.
    std::vector<std::int16_t> symbols(c.lengths.size() + 1, -1);
    // A wrong result ends the test here, before the probes decode with a table that may not be
    // filled in.
    ASSERT_EQ(build_code_table(counts, symbols.data(), c.lengths.data(),
                               static_cast<int>(c.lengths.size())),
              c.result);
    const code_table table{counts, symbols.data()};
    for (std::size_t i = 0; i < c.sorted.size(); ++i) {
        EXPECT_EQ(symbols[i], c.sorted[i]) << "sorted_symbols[" << i << "]";
    }
    for (const probe& p : c.probes) {
        bit_writer w;
        // Bits go in one at a time, so the order in the string is the order in the stream.
        for (const char* b = p.bits; *b != '\0'; ++b) {
            w.bits(*b == '1' ? 1u : 0u, 1);
        }
        w.bits(0, 16); // room to read past the pattern, which must not happen
        bit_reader reader = start_reader(w.out.data(), w.out.size());
        EXPECT_EQ(decode_symbol(reader, table), p.symbol) << p.bits;
        // Catches a decoder that finds the right symbol but takes too many or too few bits.
        EXPECT_EQ(bit_offset(reader, w.out.data()), static_cast<std::uint64_t>(p.bits_read))
            << p.bits;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CodeTable, testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodeTable, DecodeLeavesThroughTheEscapeWhenInputRunsOut) {
    std::int16_t counts[MAX_CODE_BITS + 1];
    std::int16_t symbols[2];
    const std::int16_t lengths[] = {0, 0};
    ASSERT_EQ(build_code_table(counts, symbols, lengths, 2), 0);
    const code_table table{counts, symbols};
    // Eight bits cannot reach the 15 needed to reject a pattern, so input runs out first, with the
    // byte already taken.
    const unsigned char one_byte[] = {0x00};
    bit_reader reader = start_reader(one_byte, sizeof one_byte);
    EXPECT_THROW(decode_symbol(reader, table), input_exhausted);
    EXPECT_EQ(reader.next, one_byte + 1);
}

} // namespace
