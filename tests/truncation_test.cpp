// The truncation sweep: every proper prefix of a valid stream runs out of
// input. mird never reads ahead of the bits it uses, so a prefix feeds it the
// same bits as the whole stream up to the cut, and running out (2, with both
// counts untouched) is the only possible outcome; a negative code there
// would mean a decision taken on bits that were not yet there.
#include "peer_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

struct fixture {
    int result;
    bytes stream;
    std::string line; // as written in the file, for messages
};

// The edge-case fixtures the fuzzers are seeded with: the expected result,
// then the stream in hex, one a line.
std::vector<fixture> seed_fixtures() {
    std::ifstream file(MIRD_SEEDS_FILE);
    EXPECT_TRUE(file.good()) << MIRD_SEEDS_FILE;
    std::vector<fixture> fixtures;
    std::string line;
    while (std::getline(file, line)) {
        const std::string fields = line.substr(0, line.find('#'));
        std::istringstream in(fields);
        int result = 0;
        if (!(in >> result)) {
            continue;
        }
        std::string hex;
        std::getline(in, hex);
        fixtures.push_back({result, from_hex(hex), line});
    }
    return fixtures;
}

// Valid streams: the fixtures that decode, and small streams from both
// compressors that take in stored, fixed and dynamic blocks.
std::vector<bytes> valid_streams() {
    std::vector<bytes> streams;
    for (const fixture& f : seed_fixtures()) {
        if (f.result == MIRD_OK) {
            streams.push_back(f.stream);
        }
    }
    for (const data_kind kind :
         {data_kind::text, data_kind::binary, data_kind::random, data_kind::runs}) {
        const bytes data = sample_data(kind, 1500, 5);
        for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY}) {
            streams.push_back(zlib_deflate(data, 6, 15, 8, strategy));
        }
        streams.push_back(zlib_deflate(data, 0, 15, 8, Z_DEFAULT_STRATEGY));
        streams.push_back(libdeflate_compress(data, 12));
    }
    return streams;
}

TEST(Truncation, FixturesGiveTheirResults) {
    const std::vector<fixture> fixtures = seed_fixtures();
    ASSERT_GT(fixtures.size(), 30u);
    for (const fixture& f : fixtures) {
        EXPECT_EQ(run_mird(f.stream, {}, false).result, f.result) << f.line;
    }
}

TEST(Truncation, EveryPrefixOfAValidStreamRunsOut) {
    int prefixes = 0;
    for (const bytes& stream : valid_streams()) {
        const decode_outcome whole = run_mird(stream);
        ASSERT_EQ(whole.result, MIRD_OK) << to_hex(stream, 64);
        for (std::size_t size = 0; size < whole.consumed; ++size) {
            const bytes prefix(stream.begin(), stream.begin() + static_cast<long>(size));
            SCOPED_TRACE(std::to_string(size) + " of " + to_hex(stream, 64));
            // Measuring mode, whose trace so far is a beginning of the
            // whole trace, and inflate mode with room for the whole.
            const decode_outcome measured = run_mird(prefix);
            EXPECT_EQ(measured.result, MIRD_NO_INPUT);
            EXPECT_EQ(whole.trace.compare(0, measured.trace.size(), measured.trace), 0);
            EXPECT_EQ(measured.produced, UNTOUCHED);
            EXPECT_EQ(measured.consumed, size);
            const decode_outcome inflated = run_mird(prefix, whole.produced, false);
            EXPECT_EQ(inflated.result, MIRD_NO_INPUT);
            EXPECT_EQ(inflated.produced, whole.produced);
            EXPECT_EQ(inflated.consumed, size);
            ++prefixes;
        }
    }
    EXPECT_GT(prefixes, 10000);
}

} // namespace
