// One raw DEFLATE stream decoded with events (mird_with_events): its blocks
// with their header fields and sizes in bits, its failure, the histograms of
// --stats, and the checksum of its decoded bytes. The bytes are decoded into
// a buffer when the wrapper states their number (up to a limit), and
// otherwise rebuilt in a 64 KiB window from the events of a decode in
// measuring mode, so that a stream of any size is checked in memory that does
// not grow with it (but for a summary per block). Tokens and block headers
// can also go to a sink as they are decoded, for listings never held whole.
#ifndef MIRD_INSPECT_STREAM_ANALYSIS_H
#define MIRD_INSPECT_STREAM_ANALYSIS_H

#include "containers/checksum.h"
#include "mird.h"

#include <array>
#include <cstdint>
#include <vector>

// One block, from its header event and its end event.
struct block_summary {
    std::uint64_t index;
    std::uint64_t bit;         // of BFINAL, from the stream's first bit
    std::uint64_t header_bits; // BFINAL to the first bit of the body (see mird_block)
    std::uint64_t out;         // bytes produced before the block
    int type;                  // MIRD_BLOCK_STORED, _FIXED or _DYNAMIC
    bool final;
    // Set by the end event; a block that failed has ended == false.
    bool ended;
    std::uint64_t end_bit;
    std::uint64_t out_bytes;
    std::uint64_t literals;
    std::uint64_t matches;
    unsigned end_bits; // the end-of-block code
    // Stored blocks.
    unsigned len;
    unsigned nlen;
    std::uint64_t data_byte;
    // Dynamic blocks: the fields as sent.
    unsigned hlit;
    unsigned hdist;
    unsigned hclen;
};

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

// What is wanted besides the blocks and the failure.
struct analysis_options {
    mird_containers::check_kind checksum = mird_containers::check_kind::none;
    bool headers = false; // keep each dynamic block's code lengths
    bool stats = false;   // fill the histograms
    // The decoded size the wrapper expects, or 0 when it says none. With a
    // checksum to compute, up to max_buffer bytes are decoded into a buffer
    // of this size (the decoder's own copy loop, faster than rebuilding the
    // bytes from events); if the stream does not fit, it is decoded again
    // the other way.
    std::uint64_t size_hint = 0;
    std::uint64_t max_buffer = std::uint64_t{1} << 30;
    // The bytes before the stream, which its matches may reach into (a
    // preset dictionary's last 32 KiB at most), or none.
    const unsigned char* history = nullptr;
    std::uint64_t history_size = 0;
};

// Functions called while decoding, for listings; each may be null.
// `block` comes with the header (before the block's tokens), `block_end`
// once the block has decoded.
struct analysis_sink {
    void* context = nullptr;
    void (*block)(void* context, const mird_block& block) = nullptr;
    void (*literal)(void* context, const mird_literal& literal, std::uint64_t block) = nullptr;
    void (*match)(void* context, const mird_match& match, std::uint64_t block) = nullptr;
    void (*block_end)(void* context, const block_summary& block) = nullptr;
};

struct stream_analysis {
    int result;             // the mird result code
    std::uint64_t consumed; // bytes the stream used (when result <= 0)
    std::uint64_t produced; // decoded bytes (when result <= 0; else what the events counted)
    std::vector<block_summary> blocks;
    bool failed;          // result != MIRD_OK
    mird_failure failure; // when failed
    bool checksum_known;  // the decode succeeded and a checksum was asked for
    std::uint32_t checksum;
    std::vector<header_lengths> headers; // with options.headers
    stream_stats stats;                  // with options.stats
};

// Decodes the `size` bytes at `data` as one raw DEFLATE stream.
stream_analysis analyse_stream(const unsigned char* data, std::uint64_t size,
                               const analysis_options& options, const analysis_sink* sink);

// Bits per decoded byte of a block (header, body and end-of-block code); not
// finite for a block that produced nothing.
double bits_per_byte(const block_summary& block);

// "stored", "fixed", "dynamic", or "reserved".
const char* block_type_name(int type);

#endif
