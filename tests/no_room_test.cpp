// The no-room sweep: long valid streams inflated into buffers too small for
// them. Whatever the capacity, from 0 to one byte short, and wherever it
// falls (inside a stored block, a literal run or a match, or on a block
// boundary), mird must give 1 with both counts untouched, write nothing past
// the capacity (each buffer ends flush against an unmapped page) and leave
// inside it only the right bytes: the beginning of the stream's output.
#include "guarded_buffer.h"
#include "test_support.h"
#include "zlib_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

namespace {

// ---- Sample data, the same on every run ----

bytes random_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    bytes out(size);
    for (unsigned char& b : out) {
        b = static_cast<unsigned char>(rng());
    }
    return out;
}

// Words from a small vocabulary, with spaces, punctuation and lines.
bytes text(std::size_t size, std::uint32_t seed) {
    static const char* const words[] = {"the",   "stream", "of",      "blocks", "decoder", "bits",
                                        "and",   "a",      "match",   "length", "window",  "code",
                                        "final", "stored", "literal", "room",   "buffer",  "in"};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> word(0, std::size(words) - 1);
    bytes out;
    while (out.size() < size) {
        for (const char* c = words[word(rng)]; *c != '\0'; ++c) {
            out.push_back(static_cast<unsigned char>(*c));
        }
        const unsigned p = rng() % 16;
        out.push_back(p == 0 ? '\n' : p == 1 ? ',' : ' ');
    }
    out.resize(size);
    return out;
}

// Runs of one byte and of short patterns (periods 2 to 4), from a few bytes
// to a few thousand: deflate sends them as matches of up to 258 bytes whose
// distance, 1 to 4, is shorter than their length, so each copy reads bytes
// it has just written.
bytes runs(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> run_length(3, 3000);
    bytes out;
    while (out.size() < size) {
        const std::size_t period = 1 + rng() % 4;
        unsigned char pattern[4];
        for (unsigned char& b : pattern) {
            b = static_cast<unsigned char>(rng());
        }
        const std::size_t length = run_length(rng);
        for (std::size_t i = 0; i < length; ++i) {
            out.push_back(pattern[i % period]);
        }
    }
    out.resize(size);
    return out;
}

// ---- The streams ----

// Data and the level and strategy zlib compresses it with.
struct part {
    bytes data;
    int level;
    int strategy;
};

// One raw stream of several parts. deflateParams ends the block under way
// when the strategy or the kind of compression changes, so each part gets
// blocks of its own: level 0 stored blocks, Z_FIXED fixed-code blocks, and
// otherwise dynamic blocks (or stored ones, where the data does not shrink).
bytes deflate_parts(const std::vector<part>& parts) {
    z_stream z{};
    if (deflateInit2(&z, parts.front().level, Z_DEFLATED, -15, 8, parts.front().strategy) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::size_t total = 0;
    for (const part& p : parts) {
        total += p.data.size();
    }
    bytes out(deflateBound(&z, static_cast<uLong>(total)) + 1024 * parts.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0 && deflateParams(&z, parts[i].level, parts[i].strategy) != Z_OK) {
            throw std::runtime_error("deflateParams failed");
        }
        bytes in(parts[i].data);
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(in.size());
        const int flush = i + 1 == parts.size() ? Z_FINISH : Z_NO_FLUSH;
        const int status = deflate(&z, flush);
        if (z.avail_in != 0 || status != (flush == Z_FINISH ? Z_STREAM_END : Z_OK)) {
            throw std::runtime_error("deflate did not take the whole part");
        }
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

bytes stored_fixed_dynamic() {
    return deflate_parts({{random_bytes(200'000, 1), 0, Z_DEFAULT_STRATEGY},
                          {runs(100'000, 2), 6, Z_FIXED},
                          {text(200'000, 3), 9, Z_DEFAULT_STRATEGY}});
}

// Level 6 throughout: zlib picks dynamic blocks for the text and stored
// blocks for the random bytes between.
bytes dynamic_stored_dynamic() {
    bytes data = text(400'000, 4);
    const bytes noise = random_bytes(150'000, 5);
    data.insert(data.end(), noise.begin(), noise.end());
    const bytes more = text(100'000, 6);
    data.insert(data.end(), more.begin(), more.end());
    return zlib_deflate(data, 6, 15, 8, Z_DEFAULT_STRATEGY);
}

bytes fixed_runs_then_text() {
    return deflate_parts({{runs(400'000, 7), 9, Z_FIXED}, {text(300'000, 8), 1, Z_FIXED}});
}

// Three streams of hundreds of KB, each starting with a different block
// type, so that the small capacities meet each room check: the stored
// block's, the literal's and the match's.
struct sweep_stream {
    const char* name;
    bytes (*make)();
    int first_block_type;
};

const sweep_stream sweep_streams[] = {
    {"stored_fixed_dynamic", stored_fixed_dynamic, MIRD_BLOCK_STORED},
    {"dynamic_stored_dynamic", dynamic_stored_dynamic, MIRD_BLOCK_DYNAMIC},
    {"fixed_runs_then_text", fixed_runs_then_text, MIRD_BLOCK_FIXED},
};

// ---- What a stream holds ----

// Output offsets where a capacity is worth trying, learnt from the events of
// one run in measuring mode.
struct stream_layout {
    std::uint64_t size = 0;                  // bytes the stream decodes to
    std::vector<std::uint64_t> block_starts; // output offset of each block
    int first_block_type = -1;
    unsigned block_types = 0; // bit t set when a block of type t was seen
    // Stored blocks and matches as [start, end) output spans: a capacity
    // strictly inside one stops before all of it.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    // Long or overlapping matches, a few per block, for capacities at their
    // edges.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;
    std::uint64_t longest_matches = 0;     // matches of 258
    std::uint64_t overlapping_matches = 0; // distance shorter than length
    std::uint64_t edges_in_block = 0;      // edges kept so far in the block under way
};

int on_block(void* context, const mird_block* block) {
    auto& layout = *static_cast<stream_layout*>(context);
    layout.block_starts.push_back(block->out);
    if (layout.first_block_type < 0) {
        layout.first_block_type = block->type;
    }
    layout.block_types |= 1u << block->type;
    if (block->type == MIRD_BLOCK_STORED && block->len > 0) {
        layout.spans.emplace_back(block->out, block->out + block->len);
    }
    layout.edges_in_block = 0;
    return 0;
}

int on_match(void* context, const mird_match* match) {
    auto& layout = *static_cast<stream_layout*>(context);
    const std::uint64_t end = match->out + match->length;
    layout.spans.emplace_back(match->out, end);
    const bool longest = match->length == 258;
    const bool overlapping = match->distance < match->length;
    layout.longest_matches += longest ? 1 : 0;
    layout.overlapping_matches += overlapping ? 1 : 0;
    if ((longest || overlapping) && match->length >= 16 && layout.edges_in_block < 8) {
        layout.edges.emplace_back(match->out, end);
        ++layout.edges_in_block;
    }
    return 0;
}

stream_layout layout_of(const bytes& stream) {
    stream_layout layout;
    mird_events events{};
    events.context = &layout;
    events.block = on_block;
    events.match = on_match;
    std::uint64_t produced = 0;
    std::uint64_t consumed = stream.size();
    const int result = mird_with_events(nullptr, &produced, stream.data(), &consumed, &events);
    if (result != MIRD_OK || consumed != stream.size()) {
        throw std::runtime_error("a sweep stream does not decode whole");
    }
    layout.size = produced;
    return layout;
}

// Every capacity from 0 to DENSE, about STRIDED more spread evenly up to the
// size minus 1, and the capacities within 2 of each block boundary and
// within 1 of each edge of the long and overlapping matches kept.
constexpr std::uint64_t DENSE = 4096;
constexpr std::uint64_t STRIDED = 400;

std::vector<std::uint64_t> capacities_for(const stream_layout& layout) {
    std::set<std::uint64_t> chosen;
    const auto add_around = [&](std::uint64_t at, std::uint64_t reach) {
        for (std::uint64_t c = at > reach ? at - reach : 0; c <= at + reach; ++c) {
            chosen.insert(c);
        }
    };
    add_around(0, DENSE);
    // An odd stride, so that the capacities fall at all sorts of places
    // within tokens and blocks.
    const std::uint64_t stride = ((layout.size - DENSE) / STRIDED) | 1;
    for (std::uint64_t c = DENSE; c < layout.size; c += stride) {
        chosen.insert(c);
    }
    chosen.insert(layout.size - 1);
    for (const std::uint64_t start : layout.block_starts) {
        add_around(start, 2);
    }
    for (const auto& [start, end] : layout.edges) {
        add_around(start, 1);
        add_around(end, 1);
    }
    std::vector<std::uint64_t> capacities;
    for (const std::uint64_t c : chosen) {
        if (c < layout.size) {
            capacities.push_back(c);
        }
    }
    return capacities;
}

// How many bytes into a capacity of `capacity` surely hold output when the
// decoder stops: every literal, match and stored block that fits whole comes
// before the first that does not.
std::uint64_t surely_written(const stream_layout& layout, std::uint64_t capacity) {
    // The span that starts last at or before the capacity is the only one
    // that can hold it strictly inside, as spans do not overlap.
    const auto after =
        std::upper_bound(layout.spans.begin(), layout.spans.end(), capacity,
                         [](std::uint64_t c, const std::pair<std::uint64_t, std::uint64_t>& s) {
                             return c < s.first;
                         });
    if (after != layout.spans.begin()) {
        const auto& [start, end] = *(after - 1);
        if (start < capacity && capacity < end) {
            return start;
        }
    }
    return capacity;
}

// A byte the decoder would not write there by chance.
unsigned char filler(std::uint64_t at) {
    return static_cast<unsigned char>(at * 131 + 17);
}

// Inflates `stream` into `capacity` bytes ending at the guard page; returns
// what is wrong, or an empty string.
std::string try_capacity(guarded_buffer& area, const bytes& stream, const bytes& whole,
                         const stream_layout& layout, std::uint64_t capacity) {
    unsigned char* const out = area.place(capacity);
    for (std::uint64_t i = 0; i < capacity; ++i) {
        out[i] = filler(i);
    }
    std::uint64_t dst_len = capacity;
    std::uint64_t src_len = stream.size();
    const int result = mird_traced(out, &dst_len, stream.data(), &src_len, nullptr);
    const std::string at = "capacity " + std::to_string(capacity) + ": ";
    if (result != MIRD_NO_ROOM) {
        return at + "result " + std::to_string(result);
    }
    if (dst_len != capacity || src_len != stream.size()) {
        return at + "counts written back: " + std::to_string(dst_len) + ", " +
               std::to_string(src_len);
    }
    // The output's first bytes, then bytes as they were.
    const auto same =
        static_cast<std::uint64_t>(std::mismatch(out, out + capacity, whole.begin()).first - out);
    if (same < surely_written(layout, capacity)) {
        return at + "only " + std::to_string(same) + " bytes of output, not " +
               std::to_string(surely_written(layout, capacity));
    }
    for (std::uint64_t i = same; i < capacity; ++i) {
        if (out[i] != filler(i)) {
            return at + "byte " + std::to_string(i) + " is neither output nor as it was";
        }
    }
    return "";
}

// A write past the capacity faults on the guard page and kills the process.
// So that the fault names its call, the handler prints the call under way,
// then puts back the action it replaced (the default, or a sanitizer's
// report): the write faults again and the test dies as it would have.
char call_under_way[128];
struct sigaction replaced_action {};

void name_the_faulting_call(int) {
    const char text[] = "no_room_test: memory fault while inflating ";
    if (write(STDERR_FILENO, text, sizeof text - 1) < 0 ||
        write(STDERR_FILENO, call_under_way, std::strlen(call_under_way)) < 0) {
        // Nothing more can be said.
    }
    sigaction(SIGSEGV, &replaced_action, nullptr);
}

class NoRoom : public testing::TestWithParam<std::size_t> {};

TEST_P(NoRoom, EveryShortCapacityGivesOneAndTheRightPrefix) {
    const sweep_stream& s = sweep_streams[GetParam()];
    const bytes stream = s.make();
    const stream_layout layout = layout_of(stream);

    // What the sweep relies on: a long stream, starting with the block type
    // named, whose edges were found.
    ASSERT_GT(stream.size(), 30'000u);
    ASSERT_GT(layout.size, 100'000u);
    ASSERT_EQ(layout.first_block_type, s.first_block_type);
    ASSERT_FALSE(layout.edges.empty());

    bytes whole(layout.size);
    std::uint64_t produced = whole.size();
    std::uint64_t consumed = stream.size();
    ASSERT_EQ(mird_traced(whole.data(), &produced, stream.data(), &consumed, nullptr), MIRD_OK);
    ASSERT_EQ(produced, whole.size());

    guarded_buffer area;
    struct sigaction naming {};
    naming.sa_handler = name_the_faulting_call;
    sigemptyset(&naming.sa_mask);
    ASSERT_EQ(sigaction(SIGSEGV, &naming, &replaced_action), 0);
    int failures = 0;
    for (const std::uint64_t capacity : capacities_for(layout)) {
        std::snprintf(call_under_way, sizeof call_under_way, "%s into %llu bytes\n", s.name,
                      static_cast<unsigned long long>(capacity));
        const std::string problem = try_capacity(area, stream, whole, layout, capacity);
        if (!problem.empty()) {
            ADD_FAILURE() << problem;
            if (++failures == 10) {
                break;
            }
        }
    }
    sigaction(SIGSEGV, &replaced_action, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Streams, NoRoom, testing::Range<std::size_t>(0, std::size(sweep_streams)),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(sweep_streams[info.param].name);
                         });

// Together the streams hold every block type, matches of 258 and matches
// that overlap themselves, in their hundreds.
TEST(NoRoom, StreamsCoverEveryKindOfToken) {
    unsigned types = 0;
    std::uint64_t input = 0;
    std::uint64_t longest = 0;
    std::uint64_t overlapping = 0;
    for (const sweep_stream& s : sweep_streams) {
        const bytes stream = s.make();
        const stream_layout layout = layout_of(stream);
        types |= layout.block_types;
        input += stream.size();
        longest += layout.longest_matches;
        overlapping += layout.overlapping_matches;
    }
    EXPECT_EQ(types, 0b111u);
    EXPECT_GT(input, 300'000u);
    EXPECT_GT(longest, 100u);
    EXPECT_GT(overlapping, 100u);
}

} // namespace
