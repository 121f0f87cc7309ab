// Differential test against zlib and libdeflate: on every valid stream they
// make, mird gives the same bytes and consumed count; on damaged streams,
// wherever a peer accepts mird accepts alike, and wherever the verdicts part,
// the case is one of the named differences between mird's rules and theirs.
#include "event_checks.h"
#include "peer_support.h"
#include "stream_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <tuple>

namespace {

// ---- Valid streams ----

// mird in both modes and both peers over one valid stream of `original`,
// which ends exactly `stream_size` bytes into `stream` (the rest is junk that
// no decoder may count as consumed).
testing::AssertionResult decodes_like_peers(const bytes& stream, std::size_t stream_size,
                                            const bytes& original) {
    const decode_outcome measured = run_mird(stream, {}, false);
    if (measured.result != MIRD_OK || measured.produced != original.size() ||
        measured.consumed != stream_size) {
        return testing::AssertionFailure()
               << "measuring mode: result " << measured.result << ", produced " << measured.produced
               << " of " << original.size() << ", consumed " << measured.consumed << " of "
               << stream_size;
    }
    const decode_outcome inflated = run_mird(stream, original.size(), false);
    if (inflated.result != MIRD_OK || inflated.consumed != stream_size ||
        inflated.output != original) {
        return testing::AssertionFailure()
               << "inflate mode: result " << inflated.result << ", consumed " << inflated.consumed
               << " of " << stream_size << ", output differs";
    }
    // The peers get exactly the room the data needs, as mird did.
    for (const auto& [name, peer] :
         {std::pair{"zlib", zlib_inflate(stream, original.size())},
          std::pair{"libdeflate", libdeflate_inflate(stream, original.size())}}) {
        if (peer.how != verdict::accepted || peer.consumed != stream_size ||
            peer.output != original) {
            return testing::AssertionFailure()
                   << name << ": " << verdict_name(peer.how) << " " << peer.message << ", consumed "
                   << peer.consumed << " of " << stream_size;
        }
    }
    // And the events place every block and token exactly.
    expect_exact_positions(stream, "stream of " + std::to_string(stream_size) + " bytes");
    return testing::AssertionSuccess();
}

// Appends a few bytes after the stream, which a decoder must leave alone.
bytes with_junk(bytes stream, bool junk) {
    if (junk) {
        stream.insert(stream.end(), {0xFF, 0x00, 0xA5});
    }
    return stream;
}

class ValidStreams : public testing::TestWithParam<data_kind> {};

// Every level, strategy and window size, and three memory levels (which set
// how many symbols go into one block, so 1 makes many small blocks).
TEST_P(ValidStreams, ZlibEverySetting) {
    const bytes data = sample_data(GetParam(), 48 * 1024);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    int cases = 0;
    for (int level = 0; level <= 9; ++level) {
        for (const int strategy : strategies) {
            for (int window_bits = 9; window_bits <= 15; ++window_bits) {
                for (const int mem_level : {1, 8, 9}) {
                    const bytes stream =
                        zlib_deflate(data, level, window_bits, mem_level, strategy);
                    ASSERT_TRUE(
                        decodes_like_peers(with_junk(stream, cases % 2 == 1), stream.size(), data))
                        << "level " << level << ", strategy " << strategy << ", window bits "
                        << window_bits << ", memory level " << mem_level;
                    ++cases;
                }
            }
        }
    }
    EXPECT_EQ(cases, 10 * 5 * 7 * 3);
}

TEST_P(ValidStreams, LibdeflateEveryLevel) {
    const bytes data = sample_data(GetParam(), 96 * 1024);
    for (int level = 1; level <= 12; ++level) {
        const bytes stream = libdeflate_compress(data, level);
        ASSERT_TRUE(decodes_like_peers(with_junk(stream, level % 2 == 0), stream.size(), data))
            << "level " << level;
    }
}

// From nothing at all to a few megabytes: block boundaries, stored blocks of
// the largest size, and counts far past the window.
TEST_P(ValidStreams, SizesFromNothingToMegabytes) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{258}, std::size_t{65535},
          std::size_t{65536 + 7}, std::size_t{3} << 20}) {
        const bytes data = sample_data(GetParam(), size, static_cast<std::uint32_t>(size));
        for (const int level : {0, 1, 6, 9}) {
            const bytes stream = zlib_deflate(data, level, 15, 8, Z_DEFAULT_STRATEGY);
            ASSERT_TRUE(decodes_like_peers(stream, stream.size(), data))
                << "zlib level " << level << ", " << size << " bytes";
        }
        for (const int level : {1, 6, 12}) {
            const bytes stream = libdeflate_compress(data, level);
            ASSERT_TRUE(decodes_like_peers(stream, stream.size(), data))
                << "libdeflate level " << level << ", " << size << " bytes";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ValidStreams,
                         testing::Values(data_kind::text, data_kind::binary, data_kind::random,
                                         data_kind::runs),
                         [](const testing::TestParamInfo<data_kind>& info) {
                             return std::string(data_kind_name(info.param));
                         });

// ---- Where the rules differ ----
//
// The named differences and their classifier are in peer_support.h; each is
// shown here on a stream built for it, beside look-alikes that do not part
// the verdicts.

// One dynamic block: its code lengths, then symbols coded with them, each
// `{table, symbol, extra bits value, extra bits count}`, table 0 being the
// literal/length code, 1 the distance code and 2 none (only the extra bits
// are written). Two zero bytes follow, so that a decoder that gives up on a
// code only after 15 bits has them to read.
struct coded_symbol {
    int table;
    int symbol;
    std::uint32_t extra = 0;
    int extra_bits = 0;
};

bytes dynamic_block(const std::vector<int>& litlen, const std::vector<int>& dist,
                    const std::vector<coded_symbol>& symbols) {
    bit_writer w;
    dynamic_header(w, true, litlen, dist);
    const std::vector<std::uint32_t> codes[2] = {canonical_codes(litlen), canonical_codes(dist)};
    const std::vector<int>* lengths[2] = {&litlen, &dist};
    for (const coded_symbol& s : symbols) {
        const auto at = static_cast<std::size_t>(s.symbol);
        if (s.table < 2) {
            w.code(codes[s.table][at], (*lengths[s.table])[at]);
        }
        w.bits(s.extra, s.extra_bits);
    }
    w.byte(0).byte(0);
    return w.out;
}

struct difference_case {
    const char* what;
    bytes stream;
    int mird_result;
    verdict zlib;
    verdict libdeflate;
    std::string name; // the classifier's name for it, or "" where no verdicts part
};

// A fixed-code block: 'a', then `symbol` and the five bits of distance code
// 0, then end-of-block, and a few zero bytes that libdeflate's longer match
// may read.
bytes fixed_block_with(int symbol) {
    bit_writer w;
    fixed_header(w, true);
    fixed_symbol(w, 'a');
    fixed_symbol(w, symbol);
    w.code(0, 5);
    fixed_symbol(w, 256);
    w.byte(0).byte(0);
    return w.out;
}

// A dynamic block whose header ends with code 17 asking for three zeros
// where only one length is left; cut short, it is a valid block of 'a' and
// a match of 3 at distance 1.
bytes long_repeat_block() {
    const std::vector<int> litlen = litlen_lengths({{'a', 1}, {256, 2}, {257, 2}}, 258);
    const std::vector<int> dist = {1, 0};
    bit_writer w;
    dynamic_header(w, true, 258, 2,
                   {{18, 86}, {1}, {18, 127}, {17, 7}, {17, 7}, {2}, {2}, {1}, {17, 0}});
    const std::vector<std::uint32_t> codes = canonical_codes(litlen);
    w.code(codes['a'], 1);
    w.code(codes[257], 2);
    w.code(0, 1); // distance code 0: distance 1
    w.code(codes[256], 2);
    return w.out;
}

// A stored block of 24577 bytes, then a fixed-code block with a match of
// length 3 whose distance code is 31, and 13 zero extra bits.
bytes distance_31_block() {
    bit_writer w;
    stored_block(w, false, sample_data(data_kind::random, 24577));
    fixed_header(w, true);
    fixed_symbol(w, 257);
    w.code(31, 5);
    w.bits(0, 13);
    fixed_symbol(w, 256);
    w.byte(0).byte(0);
    return w.out;
}

std::vector<difference_case> difference_cases() {
    const coded_symbol a{0, 'a'};
    const coded_symbol end{0, 256};
    const coded_symbol length3{0, 257};
    const coded_symbol distance1{1, 0};
    const coded_symbol zero_bit{2, 0, 0, 1};
    return {
        {"lone end-of-block code of 5 bits",
         dynamic_block(litlen_lengths({{256, 5}}, 258), {1}, {end}), MIRD_OK, verdict::rejected,
         verdict::rejected, LONE_LITLEN_CODE},
        {"lone end-of-block code of 1 bit",
         dynamic_block(litlen_lengths({{256, 1}}, 258), {1}, {end}), MIRD_OK, verdict::accepted,
         verdict::accepted, ""},
        {"lone distance code of 2 bits, used",
         dynamic_block(litlen_lengths({{'a', 1}, {256, 2}, {257, 2}}, 258), {2},
                       {a, length3, distance1, end}),
         MIRD_OK, verdict::rejected, verdict::rejected, LONE_DISTANCE_CODE},
        {"lone distance code of 15 bits, unused",
         dynamic_block(litlen_lengths({{'a', 1}, {256, 1}}, 258), {15}, {a, end}), MIRD_OK,
         verdict::rejected, verdict::rejected, LONE_DISTANCE_CODE},
        {"lone distance code of 1 bit, used",
         dynamic_block(litlen_lengths({{'a', 1}, {256, 2}, {257, 2}}, 258), {1},
                       {a, length3, distance1, end}),
         MIRD_OK, verdict::accepted, verdict::accepted, ""},
        {"no distance codes, literals only",
         dynamic_block(litlen_lengths({{'a', 1}, {256, 1}}, 258), {0}, {a, a, end}), MIRD_OK,
         verdict::accepted, verdict::accepted, ""},
        {"fixed-code symbol 286", fixed_block_with(286), MIRD_BAD_SYMBOL, verdict::rejected,
         verdict::accepted, SYMBOL_286_287},
        {"fixed-code symbol 287", fixed_block_with(287), MIRD_BAD_SYMBOL, verdict::rejected,
         verdict::accepted, SYMBOL_286_287},
        {"repeat past the last code length", long_repeat_block(), MIRD_REPEAT_TOO_LONG,
         verdict::rejected, verdict::accepted, LONG_REPEAT},
        {"lone end-of-block code of 1 bit, read from bit 1",
         [] {
             bit_writer w;
             dynamic_header(w, true, litlen_lengths({{256, 1}}, 258), {1});
             w.code(1, 1);
             w.byte(0).byte(0); // the 15 bits mird reads before it gives up
             return w.out;
         }(),
         MIRD_BAD_SYMBOL, verdict::rejected, verdict::accepted, OTHER_BIT},
        {"no distance codes, then a match",
         dynamic_block(litlen_lengths({{'a', 1}, {256, 2}, {257, 2}}, 258), {0},
                       {a, length3, zero_bit, end}),
         MIRD_BAD_SYMBOL, verdict::rejected, verdict::accepted, EMPTY_DISTANCE_CODE},
        {"288 literal/length and 32 distance codes declared",
         dynamic_block(litlen_lengths({{'a', 1}, {256, 1}, {287, 0}}, 258), std::vector<int>(32, 0),
                       {a, end}),
         MIRD_TOO_MANY_CODES, verdict::rejected, verdict::accepted, WIDE_HEADER},
        {"fixed-code distance code 30, too far for libdeflate's 24577",
         from_hex("4B 04 3E 00 00 00 00"), MIRD_BAD_SYMBOL, verdict::rejected, verdict::rejected,
         ""},
        {"fixed-code distance code 31 after 24577 bytes", distance_31_block(), MIRD_BAD_SYMBOL,
         verdict::rejected, verdict::accepted, DISTANCE_30_31},
        {"no end-of-block code",
         dynamic_block(litlen_lengths({{'a', 1}, {'b', 1}}, 258), {1}, {a, a, a}), MIRD_NO_INPUT,
         verdict::rejected, verdict::rejected, ""},
        {"nineteen zero code-length code lengths", from_hex("05 00 00 00 00 00 00 00 00 00"),
         MIRD_BAD_SYMBOL, verdict::truncated, verdict::rejected, ""},
    };
}

TEST(Differences, NamedAndRecognised) {
    for (const difference_case& c : difference_cases()) {
        SCOPED_TRACE(c.what);
        const decode_outcome m = run_mird(c.stream, std::uint64_t{1} << 16, false);
        EXPECT_EQ(m.result, c.mird_result);
        const peer_outcome z = zlib_inflate(c.stream, 1 << 16);
        const peer_outcome l = libdeflate_inflate(c.stream, 1 << 16);
        EXPECT_EQ(z.how, c.zlib) << z.message;
        EXPECT_EQ(l.how, c.libdeflate);
        const reference::walk_outcome walk = reference::walk(c.stream.data(), c.stream.size());
        for (const auto& [peer, who] :
             {std::pair{&z, peer_id::zlib}, std::pair{&l, peer_id::libdeflate}}) {
            const bool parted = (peer->how == verdict::accepted) != (m.result == MIRD_OK);
            EXPECT_EQ(name_difference(c.stream, walk, *peer, who), parted ? c.name : "")
                << (who == peer_id::zlib ? "zlib" : "libdeflate");
        }
    }
}

// ---- Damaged streams ----

enum class damage { bit_flips, truncation, insertion, zeroing };
const char* const damage_names[] = {"bit flips", "truncation", "inserted bytes", "zeroed bytes"};

bytes damaged(bytes stream, damage kind, std::mt19937& rng) {
    auto below = [&rng](std::size_t n) { return n == 0 ? 0 : rng() % n; };
    switch (kind) {
    case damage::bit_flips:
        for (std::size_t flips = 1 + below(3); flips > 0 && !stream.empty(); --flips) {
            stream[below(stream.size())] ^= static_cast<unsigned char>(1u << below(8));
        }
        break;
    case damage::truncation:
        stream.resize(below(stream.size()));
        break;
    case damage::insertion: {
        const std::size_t at = below(stream.size() + 1);
        const std::size_t count = 1 + below(8);
        bytes extra(count);
        for (auto& b : extra) {
            b = static_cast<unsigned char>(rng());
        }
        stream.insert(stream.begin() + static_cast<long>(at), extra.begin(), extra.end());
        break;
    }
    case damage::zeroing: {
        const std::size_t at = below(stream.size());
        const std::size_t count = std::min<std::size_t>(1 + below(16), stream.size() - at);
        std::fill_n(stream.begin() + static_cast<long>(at), count, 0);
        break;
    }
    }
    return stream;
}

// The streams to damage: each data kind through a spread of compressors, a
// few kilobytes each, plus one of many small blocks.
std::vector<std::pair<std::string, bytes>> damage_sources() {
    std::vector<std::pair<std::string, bytes>> sources;
    for (const data_kind kind :
         {data_kind::text, data_kind::binary, data_kind::random, data_kind::runs}) {
        const bytes data = sample_data(kind, 3000, 7);
        const std::string name = data_kind_name(kind);
        for (const auto& [level, strategy, window_bits] :
             {std::tuple{0, Z_DEFAULT_STRATEGY, 15}, std::tuple{1, Z_DEFAULT_STRATEGY, 15},
              std::tuple{6, Z_DEFAULT_STRATEGY, 9}, std::tuple{9, Z_FILTERED, 15},
              std::tuple{6, Z_HUFFMAN_ONLY, 15}, std::tuple{6, Z_RLE, 15},
              std::tuple{6, Z_FIXED, 15}}) {
            sources.emplace_back(name + " zlib " + std::to_string(level),
                                 zlib_deflate(data, level, window_bits, 8, strategy));
        }
        for (const int level : {1, 6, 12}) {
            sources.emplace_back(name + " libdeflate " + std::to_string(level),
                                 libdeflate_compress(data, level));
        }
    }
    sources.emplace_back(
        "text zlib, memory level 1",
        zlib_deflate(sample_data(data_kind::text, 20000, 3), 6, 15, 1, Z_DEFAULT_STRATEGY));
    return sources;
}

// The room a peer gets for a stream mird did not accept: enough for any
// damaged stream of these sources, which decode to a few kilobytes, unless a
// bit flip turned a block into many long matches.
constexpr std::size_t DAMAGED_ROOM = std::size_t{8} << 20;

TEST(DamagedStreams, AgreeWithPeersOrDifferByName) {
    constexpr int DAMAGES_PER_KIND = 500;
    // Fixed, so that every run sees the same streams; MIRD_DAMAGE_SEED picks
    // another set when exploring by hand.
    const char* const seed = std::getenv("MIRD_DAMAGE_SEED");
    std::mt19937 rng(seed != nullptr ? static_cast<std::uint32_t>(std::stoul(seed)) : 20240601u);
    std::map<std::string, int> tally;
    int compared = 0;
    for (const auto& [source_name, source] : damage_sources()) {
        for (int k = 0; k < 4; ++k) {
            const auto kind = static_cast<damage>(k);
            for (int n = 0; n < DAMAGES_PER_KIND; ++n) {
                const bytes stream = damaged(source, kind, rng);
                SCOPED_TRACE(source_name + ", " + damage_names[k] + ": " + to_hex(stream));
                ++compared;

                // mird, and the reference walk under the same rules.
                const decode_outcome m = run_mird(stream, {}, false);
                const reference::walk_outcome walk = reference::walk(stream.data(), stream.size());
                ASSERT_EQ(m.result, walk.result);
                if (m.result <= 0) {
                    ASSERT_EQ(m.produced, walk.produced);
                    ASSERT_EQ(m.consumed, walk.consumed);
                }
                const verdict mine = mird_verdict(m.result);
                bytes output;
                if (m.result <= 0) {
                    const decode_outcome inflated = run_mird(stream, m.produced, false);
                    ASSERT_EQ(inflated.result, m.result);
                    ASSERT_EQ(inflated.consumed, m.consumed);
                    ASSERT_EQ(inflated.produced, m.produced);
                    output = inflated.output;
                }

                const std::size_t room = mine == verdict::accepted ? m.produced : DAMAGED_ROOM;
                const peer_outcome peers[2] = {zlib_inflate(stream, room),
                                               libdeflate_inflate(stream, room)};
                for (const peer_id who : {peer_id::zlib, peer_id::libdeflate}) {
                    const peer_outcome& peer = peers[static_cast<int>(who)];
                    const std::string peer_name = who == peer_id::zlib ? "zlib" : "libdeflate";
                    SCOPED_TRACE(peer_name + ": " + verdict_name(peer.how) + " " + peer.message);
                    ASSERT_NE(peer.how, verdict::no_room) << "the room given was too small";
                    if (peer.how == verdict::accepted && mine == verdict::accepted) {
                        ASSERT_EQ(peer.consumed, m.consumed);
                        ASSERT_TRUE(peer.output == output);
                        ++tally["both accept"];
                    } else if (peer.how != verdict::accepted && mine != verdict::accepted) {
                        ++tally["both refuse"];
                    } else {
                        const std::string name = name_difference(stream, walk, peer, who);
                        ASSERT_NE(name, "") << "mird " << verdict_name(mine) << " (" << m.result
                                            << "), " << peer_name << " " << verdict_name(peer.how)
                                            << ": a disagreement of no known kind";
                        ++tally[peer_name +
                                (mine == verdict::accepted ? " refuses: " : " accepts: ") + name];
                    }
                }
            }
        }
    }
    std::cout << compared << " damaged streams, verdicts per peer:\n";
    for (const auto& [what, count] : tally) {
        std::cout << "  " << what << ": " << count << "\n";
    }
}

} // namespace
