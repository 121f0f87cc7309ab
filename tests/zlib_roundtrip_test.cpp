// Round trips through zlib's raw deflate: every stream zlib writes, at every
// level and strategy, decodes to exactly its input, and the trace accounts
// for every byte that is not in a stored block.
#include "event_checks.h"
#include "test_support.h"
#include "zlib_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace {

struct corpus_entry {
    // Appears in failure messages and also picks the check: the test compares it with "random" to
    // loosen the traced count, so renaming that entry changes what is asserted.
    const char* name;
    bytes data;
};

// The fixed seed gives the same inputs on each run. Text, noise and megabyte draw from one
// generator in turn, so changing how many draws one takes also changes the entries built after it.
std::vector<corpus_entry> corpus() {
    std::mt19937 random(12345);
    bytes text;
    const std::string words[] = {"the ",   "stream ", "of ",      "literal ", "bytes ",
                                 "match ", "window ", "deflate ", "\n",       "code "};
    while (text.size() < 200'000) {
        const std::string& word = words[random() % 10];
        text.insert(text.end(), word.begin(), word.end());
    }
    bytes noise(100'000);
    for (auto& b : noise) {
        b = static_cast<unsigned char>(random());
    }
    bytes repeats;
    for (int i = 0; i < 300'000; ++i) {
        // Cycles through 5000 bytes of 'x' and then 10000 bytes of repeating "abc", giving long
        // matches at distances 1 and 3.
        repeats.push_back(static_cast<unsigned char>(i / 5000 % 3 == 0 ? 'x' : "abc"[i % 3]));
    }
    bytes megabyte;
    while (megabyte.size() < 1'000'000) {
        const std::size_t at = megabyte.size();
        // The size check keeps the subtraction below from wrapping: at 40001 bytes the lowest
        // possible start is 40000 - 31999 = 8001. Distances run from 1 to 32000, within deflate's
        // 32K window.
        if (at > 40'000 && random() % 2 == 0) {
            // Copy from far back, to use long distances.
            const std::size_t from = at - 1 - random() % 32'000;
            for (std::size_t i = 0; i < 200; ++i) {
                // A distance under 200 makes the source overlap the bytes being appended, so the
                // index must read the vector as it grows.
                megabyte.push_back(megabyte[from + i]);
            }
        } else {
            for (int i = 0; i < 100; ++i) {
                megabyte.push_back(static_cast<unsigned char>('a' + random() % 26));
            }
        }
    }
    return {{"empty", {}},     {"one_byte", {'z'}},  {"text", text},
            {"random", noise}, {"repeats", repeats}, {"megabyte", megabyte}};
}

// Sums the trace: literal counts plus match lengths.
std::uint64_t traced_bytes(const std::string& trace) {
    std::uint64_t total = 0;
    std::size_t at = 0;
    while (at < trace.size()) {
        const std::size_t end = trace.find('\n', at);
        const std::string line = trace.substr(at, end - at);
        // Skips a four-character prefix and parses the decimal count after it; a line without a
        // number there throws.
        total += std::stoull(line.substr(4));
        // Relies on a newline ending each line, the last included. An empty trace never enters the
        // loop and sums to 0.
        at = end + 1;
    }
    return total;
}

TEST(ZlibRoundTrip, EveryLevelAndStrategy) {
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const corpus_entry& entry : corpus()) {
        for (int level = 0; level <= 9; ++level) {
            for (const int strategy : strategies) {
                // Windows of 32K and 512 bytes; the small one rules out most of the far copies in
                // megabyte.
                for (const int window_bits : {15, 9}) {
                    SCOPED_TRACE(testing::Message()
                                 << entry.name << " level " << level << " strategy " << strategy
                                 << " window " << window_bits);
                    const bytes stream = zlib_deflate(entry.data, level, window_bits, 8, strategy);
                    const decode_outcome inflated = run_mird(stream, entry.data.size(), false);
                    ASSERT_EQ(inflated.result, 0);
                    EXPECT_EQ(inflated.consumed, stream.size());
                    ASSERT_TRUE(inflated.output == entry.data);

                    // Without an expected size, this run is checked by its counts and trace rather
                    // than its output.
                    const decode_outcome measured = run_mird(stream);
                    ASSERT_EQ(measured.result, 0);
                    expect_exact_positions(stream, "events");
                    EXPECT_EQ(measured.produced, entry.data.size());
                    EXPECT_EQ(measured.consumed, stream.size());
                    // Level 0 stores everything and traces nothing; elsewhere
                    // zlib may still store a block it cannot shrink.
                    const std::uint64_t traced = traced_bytes(measured.trace);
                    if (level == 0) {
                        EXPECT_EQ(traced, 0u);
                    } else if (entry.name != std::string("random")) {
                        EXPECT_EQ(traced, entry.data.size());
                    } else {
                        EXPECT_LE(traced, entry.data.size());
                    }
                }
            }
        }
    }
}

} // namespace
