// One raw DEFLATE stream (RFC 1951) decoded once with events
// (mird_with_events) and checked against what its wrapper says: its blocks
// with their header fields and sizes in bits, its failure, the bytes it
// produced (also when the input ran out), the checksum its wrapper carries
// (CRC-32, RFC 1952 §8, or Adler-32, RFC 1950 §9) and its verdict, and on
// request the dynamic headers' code lengths, the histograms of
// mird-inspect's --stats and the decoded bytes themselves. The caller's
// sink sees the blocks and tokens as they are decoded, for listings never
// held whole.
//
// How the bytes are had for the checksum: when the wrapper states the
// decoded size (up to decode_wants::max_buffer), the stream is decoded into
// a buffer of that size and checksummed there, inline for a small stream and, for a large
// one, on a thread of its own as the blocks end; otherwise (or when the
// stream does not fit) into a 4 MiB buffer reused as the stream goes, or,
// when the bytes or histograms are wanted or a sink listens, rebuilt from the
// events in a 64 KiB ring, so that a stream of any size is checked in memory
// that does not grow with it (but for a summary per block, unless that is
// not wanted).
#ifndef MIRD_STREAMS_CHECKED_STREAM_H
#define MIRD_STREAMS_CHECKED_STREAM_H

#include "containers/checksum.h"
#include "containers/walk.h"
#include "mird.h"

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace mird_streams {

// One block, from its header and end events (mird_block, mird_block_end).
// Kept for every block of a stream, so held compact: 80 bytes, the fields
// that need no more than 8 or 16 bits in that many.
struct block_summary {
    std::uint64_t index; // 0 for the stream's first block
    std::uint64_t bit;   // of BFINAL, from the stream's first bit
    std::uint64_t out;   // bytes produced before the block
    // From the end event; a block a failure stopped in has ended == false,
    // and the fields from end_bit to end_bits are then not read.
    std::uint64_t end_bit;
    std::uint64_t out_bytes;
    std::uint64_t literals;
    std::uint64_t matches;
    // Stored blocks: the data's first byte in the stream.
    std::uint64_t data_byte;
    // BFINAL to the first bit of the body (see mird_block): under 2^32,
    // for a dynamic header's 3 + 14 + 19 * 3 + 316 * 7 + 316 * 7 bits at
    // most.
    std::uint32_t header_bits;
    // Stored blocks: LEN and NLEN as sent.
    std::uint16_t len;
    std::uint16_t nlen;
    std::uint8_t type; // MIRD_BLOCK_STORED, _FIXED or _DYNAMIC
    bool final;
    bool ended;
    std::uint8_t end_bits; // the end-of-block code, up to 15
    // Dynamic blocks: HLIT, HDIST and HCLEN as sent (5, 5 and 4 bits).
    std::uint8_t hlit;
    std::uint8_t hdist;
    std::uint8_t hclen;
};
static_assert(sizeof(block_summary) <= 80);

// A dynamic block's code lengths, kept for --headers.
struct header_lengths {
    std::uint64_t block;
    std::array<unsigned char, 19> codelen;
    std::vector<unsigned char> litlen; // HLIT + 257 entries
    std::vector<unsigned char> dist;   // HDIST + 1 entries
};

// The histograms of --stats.
struct stream_stats {
    std::array<std::uint64_t, 259> match_lengths{}; // by length, 3..258
    std::vector<std::uint64_t> match_distances;     // by distance, 1..32768 (32769 entries)
    std::array<std::uint64_t, 256> literal_bytes{}; // by byte value
    std::uint64_t literal_bits = 0;                 // the codes of all literals
    std::uint64_t match_bits = 0;                   // all bits of all matches
    std::uint64_t match_bytes = 0;
};

// What the wrapper says of the stream before it is decoded.
struct stream_expectations {
    mird_containers::check_kind checksum = mird_containers::check_kind::none;
    // The checksum's value, when the wrapper gives it ahead of the data (a
    // zip entry's); a trailer after the data is the walk's to compare.
    bool checksum_stated = false;
    std::uint32_t stated_checksum = 0;
    // The decoded size the wrapper leads one to expect, or 0 when it says
    // none. Only a hint: a stream that decodes to more is decoded again the
    // other way, and one that decodes to less is what it is.
    std::uint64_t stated_size = 0;
    // The bytes before the stream that its matches may reach into (a preset
    // dictionary's last 32 KiB at most, walk.h's stream_info::history), or
    // none: `history_size` bytes at `history`.
    const unsigned char* history = nullptr;
    std::uint64_t history_size = 0;
};

// The largest stated size decoded into a buffer by default. A stream that
// states more is checked in the ring, so that what a stream claims never
// costs more than this: 32 MiB keeps a check and the C++ runtime under the
// 64 MiB (besides the file) that bench/hostile_inputs holds mird-inspect to.
constexpr std::uint64_t DEFAULT_MAX_BUFFER = std::uint64_t{32} << 20;

// What the caller wants besides the result, the counts and the checksum.
struct decode_wants {
    bool blocks = true;   // a block_summary per block (false: memory does not grow)
    bool headers = false; // each dynamic block's code lengths
    bool stats = false;   // the histograms
    bool bytes = false;   // the decoded bytes, in checked_stream::bytes
    // The largest stated size decoded into a buffer of that size; above it
    // a buffer reused as the stream goes (windowed_decode.h), or the ring
    // when the bytes or histograms are wanted; 0: always the ring.
    std::uint64_t max_buffer = DEFAULT_MAX_BUFFER;
};

// Functions called while decoding, for listings; each may be null.
// `block` comes with the header (before the block's tokens), `block_end`
// once the block has decoded.
struct stream_sink {
    void* context = nullptr;
    void (*block)(void* context, const mird_block& block) = nullptr;
    void (*literal)(void* context, const mird_literal& literal, std::uint64_t block) = nullptr;
    void (*match)(void* context, const mird_match& match, std::uint64_t block) = nullptr;
    void (*block_end)(void* context, const block_summary& block) = nullptr;
};

// A sink whose functions are an object's member functions, as events_for
// makes mird_events (event_adapter.h): each of on_block(const mird_block&),
// on_literal(const mird_literal&, block index), on_match(const mird_match&,
// block index) and on_block_end(const block_summary&) that the object's
// type has; the others stay null.
template <class Handler>
stream_sink sink_for(Handler& handler) {
    stream_sink sink;
    sink.context = &handler;
    if constexpr (requires(Handler & h, const mird_block& b) { h.on_block(b); }) {
        sink.block = [](void* c, const mird_block& b) { static_cast<Handler*>(c)->on_block(b); };
    }
    if constexpr (requires(Handler & h, const mird_literal& l) { h.on_literal(l, 0); }) {
        sink.literal = [](void* c, const mird_literal& l, std::uint64_t block) {
            static_cast<Handler*>(c)->on_literal(l, block);
        };
    }
    if constexpr (requires(Handler & h, const mird_match& m) { h.on_match(m, 0); }) {
        sink.match = [](void* c, const mird_match& m, std::uint64_t block) {
            static_cast<Handler*>(c)->on_match(m, block);
        };
    }
    if constexpr (requires(Handler & h, const block_summary& b) { h.on_block_end(b); }) {
        sink.block_end = [](void* c, const block_summary& b) {
            static_cast<Handler*>(c)->on_block_end(b);
        };
    }
    return sink;
}

struct checked_stream {
    int result;             // the mird result code
    std::uint64_t consumed; // bytes the stream used; all of them when the input ran out
    std::uint64_t produced; // decoded bytes, up to the end or the failure
    // With wants.blocks; a deque, so that a stream of many blocks never
    // holds twice its records while they are copied to a larger array.
    std::deque<block_summary> blocks;
    bool failed;          // result is neither MIRD_OK nor MIRD_STOPPED
    mird_failure failure; // when failed
    bool checksum_known;  // the decode succeeded and a checksum was asked for
    std::uint32_t checksum;
    // The checksum against the stated one: absent when none was stated,
    // unchecked when there is none to compare, else ok or mismatch.
    mird_containers::check_status checksum_verdict;
    std::vector<header_lengths> headers; // with wants.headers
    stream_stats stats;                  // with wants.stats
    std::vector<unsigned char> bytes;    // with wants.bytes: the `produced` bytes
};

// Decodes the `size` bytes at `data` as one raw DEFLATE stream, once (or,
// when it does not fit the size stated, once more without the buffer).
checked_stream decode_checked(const unsigned char* data, std::uint64_t size,
                              const stream_expectations& expect, const decode_wants& wants,
                              const stream_sink* sink);

// A block's record as its header event gives it (ended false), and a
// dynamic block's code lengths.
block_summary block_summary_of(const mird_block& block);
header_lengths header_lengths_of(const mird_block& block);

// What a walk wants to know of a decode.
mird_containers::stream_decode walk_record(const checked_stream& stream);

// Bits per decoded byte of a block (header, body and end-of-block code); not
// finite for a block that produced nothing.
double bits_per_byte(const block_summary& block);

// "stored", "fixed", "dynamic", or "reserved".
const char* block_type_name(int type);

} // namespace mird_streams

#endif
