// What the page and its records show of one raw DEFLATE stream (RFC 1951),
// gathered from mird_with_events in two passes: the shape (every block with
// its header and counts, and the failure) in measuring mode, then the detail
// (the decoded bytes, each byte's cost in bits, every match) inflating into a
// buffer of the size the first pass found.
//
// The detail is kept in columns of fixed-size numbers rather than records,
// so that the page can take each column as one typed array:
//
//   per decoded byte: the byte and its cost            2 bytes
//   per match: out, bit, length, distance, sizes      18 bytes
//   per literal: nothing beyond its byte's cost
//
// A literal's bit offset is not stored: it follows from the last match or
// block start before it, whose bit offset is, and the exact costs of the
// literals in between (see `cost` below).
#ifndef MIRD_WEB_PAGE_ANALYSIS_H
#define MIRD_WEB_PAGE_ANALYSIS_H

#include "format/deflate_constants.h"
#include "mird.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mird_web {

// Code lengths a dynamic header can send: 19 of the code-length code, 286
// literal/length and 30 distance codes (RFC 1951 §3.2.7). They are kept in
// this order, each part at its full size with the unsent entries 0.
inline constexpr std::size_t CODELEN_CODES = mird_format::CODE_LENGTH_CODES;
inline constexpr std::size_t LITLEN_CODES = mird_format::MAX_LITLEN_CODES;
inline constexpr std::size_t DISTANCE_CODES = mird_format::MAX_DIST_CODES;
inline constexpr std::size_t CODE_LENGTHS_PER_BLOCK = CODELEN_CODES + LITLEN_CODES + DISTANCE_CODES;

// `lengths_at` of a block that sent no code lengths.
inline constexpr std::uint64_t NO_LENGTHS = ~std::uint64_t{0};

// One block as the first pass saw it. Bit offsets count from the first bit
// of the stream, as mird_with_events counts them.
struct page_block {
    std::uint64_t index;       // 0 for the first block
    std::uint64_t bit;         // offset of its BFINAL bit
    std::uint64_t header_bits; // from BFINAL to the first bit of the body (mird_block)
    std::uint64_t end_bit;     // just past the block if it ended; otherwise how far
                               // the decoder had read when it failed, or where the
                               // token starts that made the stream too large
    std::uint64_t out;         // bytes produced by the blocks before it
    std::uint64_t out_bytes;   // bytes it produced (up to the failure if it failed)
    std::uint64_t literals;    // literal bytes among them
    std::uint64_t matches;     // matches that produced bytes
    bool ended;                // its end was reported: it decoded without fault
    bool final;                // BFINAL
    int type;                  // MIRD_BLOCK_STORED, _FIXED or _DYNAMIC
    unsigned hlit;             // dynamic: HLIT, HDIST, HCLEN as sent (counts - 257, - 1, - 4)
    unsigned hdist;
    unsigned hclen;
    unsigned stored_len;      // stored: LEN
    unsigned stored_nlen;     // stored: NLEN as sent
    std::uint64_t data_byte;  // stored: byte offset in the stream of its first data byte
    std::uint64_t lengths_at; // dynamic: offset of its CODE_LENGTHS_PER_BLOCK lengths in
                              // stream_shape::code_lengths; NO_LENGTHS for other types
};

// How much of a stream is kept for the page: at most `output` decoded bytes
// (at most MAX_DETAIL_OUTPUT, below) and `blocks` blocks. A stream with
// more is shown up to there.
struct stream_shape;

// How the first pass tells how far it has got on a long stream:
// report(context, so_far, done, total) as blocks end, with the shape so far
// (every block in it ended) and the `done` bytes of its `total` bytes of
// input read by then, once a block ends `step` bytes or more past the last
// report.
struct page_progress {
    void (*report)(void* context, const stream_shape& so_far, std::uint64_t done,
                   std::uint64_t total);
    void* context;
    std::uint64_t step; // > 0
};

struct page_limits {
    std::uint64_t output;
    std::uint64_t blocks;
    const page_progress* progress = nullptr; // told how far the first pass is, or null
};

// The stream's blocks, counts and failure: everything but the bytes.
//
// Invariants: blocks[i].index == i; blocks follow one another in the
// stream (blocks[i + 1].bit == blocks[i].end_bit, and .out likewise); only
// the last block can have ended == false, and then result != MIRD_OK;
// blocks.size() <= max_blocks.
struct stream_shape {
    int result;               // what mird_with_events returned: MIRD_STOPPED when
                              // the stream goes past a limit (too_large or
                              // too_many_blocks)
    std::uint64_t produced;   // bytes decoded before the end, the failure or the limit
    std::uint64_t consumed;   // bytes of input used; all of them when the input ran out
    std::uint64_t capacity;   // the most bytes the stream may decode to here
    std::uint64_t max_blocks; // the most blocks kept
    bool too_large;           // it decodes to more: decoding stopped at the token that
                              // would have gone past
    bool too_many_blocks;     // it has more blocks: decoding stopped once block
                              // max_blocks's header was read, and that block is not kept
    std::uint64_t matches;    // matches that produced bytes, in all blocks
    std::vector<page_block> blocks;
    std::vector<unsigned char> code_lengths; // CODE_LENGTHS_PER_BLOCK per dynamic block
    bool failed;                             // result is neither MIRD_OK nor MIRD_STOPPED
    mird_failure failure;                    // when failed
    bool match_failed;                       // the last match was reported but reached back too far
                                             // (MIRD_DISTANCE_TOO_FAR), so it produced nothing
    mird_match last_match;                   // that match, when match_failed
};

// Measures the stream of `size` bytes at `src` within `limits`: decoding to
// more than limits.output bytes stops it (too_large), and so does a block
// past the first limits.blocks (too_many_blocks), with the shape up to there.
stream_shape measure_stream(const unsigned char* src, std::uint64_t size,
                            const page_limits& limits);

// A byte's cost is kept in sixteenths of a bit: a literal's code (1 to 15
// bits) exactly, a stored byte as 8 bits, a match's bits divided evenly over
// its bytes and rounded, and 255 for anything above 15 15/16 bits (a match
// of 3 bytes sent with more than 47 bits).
//
//   a 10-bit literal                            160
//   a match of 26 bits over 12 bytes  26 * 16 / 12 = 34.7 -> 35
inline constexpr unsigned COST_UNITS_PER_BIT = 16;
inline constexpr unsigned STORED_BYTE_COST = 8 * COST_UNITS_PER_BIT;
inline constexpr unsigned MAX_BYTE_COST = 255;
static_assert(15 * COST_UNITS_PER_BIT <= MAX_BYTE_COST, "a literal's cost is kept exactly");

// Histogram sizes: match lengths 0 to 258 (only 3 up are used), and the 30
// distance codes of RFC 1951 §3.2.5.
inline constexpr std::size_t LENGTH_BINS = 259;
inline constexpr std::size_t DISTANCE_BINS = DISTANCE_CODES;

// Output offsets are kept in 32 bits, and the bytes in one buffer: a stream
// shown in detail decodes to at most this many bytes.
inline constexpr std::uint64_t MAX_DETAIL_OUTPUT = UINT32_MAX;
static_assert(MAX_DETAIL_OUTPUT <= SIZE_MAX, "the decoded bytes fit in one buffer");

// The decoded bytes and every match, in columns. Match i is described by
// element i of each match_ column, in stream order.
struct stream_detail {
    int result;                                 // the second pass's result: the shape's, or
                                                // MIRD_NO_ROOM where the shape was too_large
    std::vector<unsigned char> bytes;           // the decoded bytes, shape.produced of them
    std::vector<std::uint8_t> cost;             // per byte, in sixteenths of a bit (above)
    std::vector<std::uint32_t> match_out;       // output offset of its first byte
    std::vector<double> match_bit;              // bit offset of its length code; a
                                                // double is exact up to 2^53 and is
                                                // what the page reads it as
    std::vector<std::uint16_t> match_length;    // 3 to 258
    std::vector<std::uint16_t> match_distance;  // 1 to 32768
    std::vector<std::uint16_t> match_sizes;     // the four sizes in bits, a nibble each,
                                                // from the low end: length code, length
                                                // extra, distance code, distance extra
    std::vector<std::uint32_t> length_counts;   // LENGTH_BINS: matches by length
    std::vector<std::uint32_t> distance_counts; // DISTANCE_BINS: matches by distance code
};

// Decodes the stream again, into a buffer of the size `shape` found (which
// must be at most MAX_DETAIL_OUTPUT), and fills the columns. The matches are
// those of the shape: shape.matches of them.
stream_detail detail_stream(const unsigned char* src, std::uint64_t size,
                            const stream_shape& shape);

// The four sizes of a match packed as match_sizes keeps them.
std::uint16_t pack_match_sizes(const mird_match& match);

// The distance code (0 to 29) a distance of 1 to 32768 is sent with.
unsigned distance_code(unsigned distance);

} // namespace mird_web

#endif
