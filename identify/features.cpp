// The parse's features (features.h), read from one checked decode: the
// tokens rebuild the output as they come, so that each literal can be asked
// whether a match started at it (RFC 1951 §4's lazy evaluation shows there),
// and each dynamic block's symbol counts are kept to weigh its codes
// (§3.2.7) once its header's lengths are known.
#include "identify/features.h"

#include "format/deflate_constants.h"
#include "streams/checked_stream.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <functional>
#include <map>
#include <queue>

namespace mird_identify {

using namespace mird_containers;
namespace fmt = mird_format;

namespace {

constexpr unsigned NEAR_DISTANCE = 4096; // a length-3 match further than this is worth little
constexpr unsigned HASH_BITS = 16;

// Symbol counts of one block: literal/length (0..285) and distance (0..29).
struct block_counts {
    std::uint64_t block;
    std::array<std::uint64_t, fmt::MAX_LITLEN_CODES> litlen{};
    std::array<std::uint64_t, fmt::MAX_DIST_CODES> dist{};
};

int length_symbol(unsigned length) {
    int i = fmt::LENGTH_SYMBOLS - 1;
    while (i > 0 && static_cast<unsigned>(fmt::length_base[i]) > length) {
        --i;
    }
    // 258 has a symbol of its own (285), which 227 + 31 also reaches.
    if (length == fmt::MAX_MATCH_LENGTH) {
        i = fmt::LENGTH_SYMBOLS - 1;
    }
    return fmt::FIRST_LENGTH_SYMBOL + i;
}

int distance_symbol(unsigned distance) {
    int i = fmt::MAX_DIST_CODES - 1;
    while (i > 0 && static_cast<unsigned>(fmt::distance_base[i]) > distance) {
        --i;
    }
    return i;
}

unsigned hash3(const unsigned char* p) {
    const std::uint32_t v = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    return (v * 2654435761u) >> (32 - HASH_BITS);
}

// Follows the decode, token by token.
struct reader {
    stream_features& f;
    const unsigned char* data; // the stream's bytes, for stored blocks' data
    std::uint64_t data_size;
    std::vector<block_counts> counts; // dynamic blocks only
    block_counts current{};
    std::vector<std::uint32_t> last_at; // by hash: 1 + the last position inserted, 0 for none
    std::uint64_t inserted = 0;         // positions below this are in last_at
    bool previous_literal = false;
    bool broken = false; // a match reached before the rebuilt bytes
    std::map<std::uint64_t, std::uint64_t> symbol_sizes;
    std::map<std::uint64_t, std::uint64_t> out_sizes;

    reader(stream_features& features, const unsigned char* bytes, std::uint64_t size)
        : f(features), data(bytes), data_size(size), last_at(std::size_t{1} << HASH_BITS) {}

    void insert_below(std::uint64_t end) {
        const std::vector<unsigned char>& out = f.bytes;
        while (inserted < end && inserted + 3 <= out.size()) {
            last_at[hash3(&out[inserted])] = static_cast<std::uint32_t>(inserted + 1);
            ++inserted;
        }
    }

    // Whether a 3-byte match within NEAR_DISTANCE starts at `at`, which has
    // its three bytes decoded.
    bool near_match_at(std::uint64_t at) {
        insert_below(at);
        const std::vector<unsigned char>& out = f.bytes;
        const std::uint32_t found = last_at[hash3(&out[at])];
        if (found == 0) {
            return false;
        }
        const std::uint64_t from = found - 1;
        return at - from <= NEAR_DISTANCE && out[from] == out[at] && out[from + 1] == out[at + 1] &&
               out[from + 2] == out[at + 2];
    }

    void on_block(const mird_block& block) {
        current = block_counts{};
        current.block = block.index;
    }

    void on_literal(const mird_literal& literal, std::uint64_t) {
        if (broken) {
            return;
        }
        f.bytes.push_back(static_cast<unsigned char>(literal.value));
        ++current.litlen[literal.value];
        ++f.literals;
        if (literal.out < TOKEN_PREFIX) {
            f.tokens.push_back({literal.out, 0, 0});
        }
        previous_literal = true;
    }

    void on_match(const mird_match& m, std::uint64_t) {
        std::vector<unsigned char>& out = f.bytes;
        if (m.distance == 0 || m.distance > out.size()) {
            // The decode fails here, or the match reaches into a
            // dictionary: the bytes stop being rebuilt, and nothing counts.
            broken = true;
        }
        if (broken) {
            return;
        }
        for (unsigned i = 0; i < m.length; ++i) {
            out.push_back(out[out.size() - m.distance]);
        }
        ++current.litlen[static_cast<std::size_t>(length_symbol(m.length))];
        ++current.dist[static_cast<std::size_t>(distance_symbol(m.distance))];
        if (f.matches == 0 || m.length < f.min_length) {
            f.min_length = m.length;
        }
        f.max_length = std::max(f.max_length, m.length);
        f.max_distance = std::max(f.max_distance, m.distance);
        ++f.matches;
        f.far_threes += m.length == 3 && m.distance > NEAR_DISTANCE ? 1 : 0;
        f.long_matches += m.length == fmt::MAX_MATCH_LENGTH ? 1 : 0;
        if (previous_literal && m.out >= 1) {
            ++f.literal_matches;
            if (near_match_at(m.out - 1)) {
                ++f.lazy_chances;
                f.lazy_taken += m.length > 3 ? 1 : 0;
            }
        }
        if (m.out < TOKEN_PREFIX) {
            f.tokens.push_back({m.out, m.length, m.distance});
        }
        previous_literal = false;
    }

    void on_block_end(const mird_streams::block_summary& b) {
        ++f.blocks;
        f.stored_blocks += b.type == MIRD_BLOCK_STORED ? 1 : 0;
        f.fixed_blocks += b.type == MIRD_BLOCK_FIXED ? 1 : 0;
        f.dynamic_blocks += b.type == MIRD_BLOCK_DYNAMIC ? 1 : 0;
        f.empty_blocks += b.out_bytes == 0 ? 1 : 0;
        f.ends_with_empty = b.final && b.out_bytes == 0;
        const std::uint64_t symbols = b.literals + b.matches;
        if (b.type == MIRD_BLOCK_STORED && !broken) {
            // A stored block's bytes come with no token events.
            if (b.data_byte + b.len <= data_size) {
                f.bytes.insert(f.bytes.end(), data + b.data_byte, data + b.data_byte + b.len);
            } else {
                broken = true;
            }
        }
        if (b.type == MIRD_BLOCK_STORED) {
            f.max_stored_len = std::max<std::uint64_t>(f.max_stored_len, b.len);
        } else {
            f.max_symbols = std::max(f.max_symbols, symbols);
            if (!b.final && b.out_bytes > 0) {
                ++f.nonfinal_coded;
                ++symbol_sizes[symbols];
                ++out_sizes[b.out_bytes];
            }
        }
        if (b.type == MIRD_BLOCK_DYNAMIC) {
            ++current.litlen[fmt::END_OF_BLOCK];
            counts.push_back(current);
        }
        previous_literal = false;
    }
};

// The most frequent key of `sizes` and its count (the larger key on a tie).
void most_common(const std::map<std::uint64_t, std::uint64_t>& sizes, std::uint64_t& key,
                 std::uint64_t& count) {
    key = 0;
    count = 0;
    for (const auto& [size, n] : sizes) {
        if (n >= count) {
            key = size;
            count = n;
        }
    }
}

// The bits a Huffman code built from `counts` spends on them (one bit per
// symbol when only one is used).
template <std::size_t N>
std::uint64_t huffman_cost(const std::array<std::uint64_t, N>& counts) {
    std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> heap;
    for (std::uint64_t c : counts) {
        if (c > 0) {
            heap.push(c);
        }
    }
    if (heap.size() == 1) {
        return heap.top();
    }
    std::uint64_t cost = 0;
    while (heap.size() > 1) {
        const std::uint64_t a = heap.top();
        heap.pop();
        const std::uint64_t b = heap.top();
        heap.pop();
        cost += a + b;
        heap.push(a + b);
    }
    return cost;
}

// What one dynamic block's header shows, once its lengths are known.
void read_header(stream_features& f, const mird_streams::header_lengths& h, const block_counts& c,
                 const mird_streams::block_summary& b) {
    const unsigned codelen_sent = b.hclen + fmt::HCLEN_BASE;
    assert(codelen_sent >= 1 && codelen_sent <= fmt::CODE_LENGTH_CODES);
    if (codelen_sent > fmt::HCLEN_BASE &&
        h.codelen[static_cast<std::size_t>(fmt::code_length_order[codelen_sent - 1])] == 0) {
        ++f.hclen_untrimmed;
    }
    if (h.litlen.size() > static_cast<std::size_t>(fmt::HLIT_BASE) && h.litlen.back() == 0) {
        ++f.hlit_untrimmed;
    }
    if (h.dist.size() > 1 && h.dist.back() == 0) {
        ++f.hdist_untrimmed;
    }
    std::uint64_t cost = 0;
    std::uint64_t plain_header = 3 + fmt::HLIT_BITS + fmt::HDIST_BITS + fmt::HCLEN_BITS +
                                 std::uint64_t{fmt::CODELEN_LENGTH_BITS} * codelen_sent;
    bool plain_possible = true;
    for (std::size_t s = 0; s < h.litlen.size(); ++s) {
        const std::uint64_t used = s < c.litlen.size() ? c.litlen[s] : 0;
        cost += used * h.litlen[s];
        f.unused_coded += used == 0 && h.litlen[s] != 0 ? 1u : 0u;
        plain_header += h.codelen[h.litlen[s]];
        plain_possible = plain_possible && h.codelen[h.litlen[s]] != 0;
    }
    for (std::size_t s = 0; s < h.dist.size(); ++s) {
        const std::uint64_t used = s < c.dist.size() ? c.dist[s] : 0;
        cost += used * h.dist[s];
        f.unused_coded += used == 0 && h.dist[s] != 0 ? 1u : 0u;
        plain_header += h.codelen[h.dist[s]];
        plain_possible = plain_possible && h.codelen[h.dist[s]] != 0;
    }
    if (cost > huffman_cost(c.litlen) + huffman_cost(c.dist)) {
        ++f.suboptimal;
    }
    if (plain_possible && plain_header == b.header_bits) {
        ++f.no_repeat;
    }
}

} // namespace

stream_features read_features(const stream_info& info) {
    stream_features f{};
    f.container = info.kind;
    f.gzip_xfl = info.gzip.xfl;
    f.gzip_os = info.gzip.os;
    f.gzip_name = info.gzip.has_name;
    f.gzip_mtime = info.gzip.mtime != 0;
    f.zlib_level = info.zlib.level;
    f.zlib_cinfo = info.zlib.cinfo;
    reader r(f, info.data, info.data_size);
    mird_streams::stream_expectations expect;
    expect.checksum = info.check;
    expect.history = info.history;
    expect.history_size = info.history_size;
    mird_streams::decode_wants wants;
    wants.blocks = true;
    wants.headers = true;
    const mird_streams::stream_sink sink = mird_streams::sink_for(r);
    const mird_streams::checked_stream s =
        mird_streams::decode_checked(info.data, info.data_size, expect, wants, &sink);
    f.decode = mird_streams::walk_record(s);
    // A stream after a dictionary has tokens that reach into bytes this
    // reading does not rebuild.
    f.decoded = !s.failed && s.result == MIRD_OK && !r.broken && f.bytes.size() == s.produced &&
                info.history_size == 0;
    f.consumed = s.consumed;
    f.produced = s.produced;
    most_common(r.symbol_sizes, f.common_symbols, f.common_count);
    most_common(r.out_sizes, f.common_out_bytes, f.common_out_count);
    std::size_t c = 0;
    for (const mird_streams::header_lengths& h : s.headers) {
        while (c < r.counts.size() && r.counts[c].block < h.block) {
            ++c;
        }
        if (c < r.counts.size() && r.counts[c].block == h.block && h.block < s.blocks.size()) {
            read_header(f, h, r.counts[c], s.blocks[h.block]);
        }
    }
    return f;
}

} // namespace mird_identify
