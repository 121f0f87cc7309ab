// The truncation sweep: every proper prefix of a valid stream runs out of
// input. mird never reads ahead of the bits it uses, so a prefix feeds it the
// same bits as the whole stream up to the cut, and running out (2, with both
// counts untouched) is the only possible outcome; a negative code there
// would mean a decision taken on bits that were not yet there.
#include "stream_sets.h"

#include <gtest/gtest.h>

namespace {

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
