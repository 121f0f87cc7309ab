// Salvage of one damaged raw DEFLATE stream (RFC 1951): decode it, and when
// the decode fails, find a bit after the failure where decoding can be taken
// up again, either inside the damaged block with that block's own code
// (§3.2.5–3.2.7: a prefix code falls back into step with the true symbol
// boundaries within a few hundred bits) or at a later block header
// (§3.2.3), and go on with the 32 KiB before that bit unknown. Each byte
// copied from unknown history keeps an identity, which history byte it
// copies, through later copies; literals and copies of known bytes are
// known. The result is a list of pieces (exact, unknown, suspect, lost) and
// the output with a fill byte where a byte is not known.
//
// Work is bounded per input bit: each candidate bit after a failure costs
// at most (3 + CONVERGE_STARTS) trial decodes of at most
// MAX_HEADER_BITS + RESYNC_WINDOW bits each, and a point taken up at most
// RESYNC_WINDOW header trials more (a trial that meets a stored
// block reads its data too, at most 65535 bytes, which takes a LEN that
// matches its NLEN); the decodes that keep their output read each bit once,
// and once more when a first decode is found damaged after all or the
// decode after a gap is redone with the bytes before it as history.
#ifndef MIRD_STREAMS_SALVAGE_H
#define MIRD_STREAMS_SALVAGE_H

#include <cstdint>
#include <utility>
#include <vector>

namespace mird_streams {

enum class piece_status {
    exact,   // decoded from bits the decoder reads in step, from known bytes
    unknown, // copied from history the decode does not hold
    suspect, // decoded, but from bits that may already be damaged
    lost,    // no decode covers these bytes
};

// "exact", "unknown", "suspect", "lost".
const char* piece_status_name(piece_status status);

// One span of the salvaged output.
struct salvage_piece {
    std::uint64_t out_offset; // where it starts in the salvaged output
    // Its length in bytes; for a lost span whose length nothing tells,
    // length_known is false and length is 0 (the span takes no room).
    bool length_known;
    std::uint64_t length;
    piece_status status;
    // Stream bit (from the stream's first bit) where the decode that made
    // the piece started; for a lost span, the bit where the decode before
    // it failed.
    std::uint64_t bit;
    // Unknown pieces: the lost bytes they copy, as inclusive ranges
    // [lo, hi] of distances back from the first byte of the decode that
    // made them (1 is the byte just before it), ascending and disjoint.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> copies;
};

// What is known of the stream before it is salvaged.
struct salvage_input {
    const unsigned char* data = nullptr; // the compressed bytes
    std::uint64_t size = 0;
    std::uint64_t start_bit = 0; // where the stream starts in `data`
    // The decoded size its wrapper states (gzip ISIZE, a zip entry's size,
    // PNG's image size), when it states one.
    bool size_stated = false;
    std::uint64_t stated_size = 0;
    // The stated size holds only when the last decode ends its final block
    // exactly `trailer_size` bytes before the end of `data` (gzip's ISIZE,
    // read from the end of the file, is the trailer's only if the stream
    // ends there).
    bool size_needs_end = false;
    std::uint64_t trailer_size = 0;
    // Bytes known to precede the stream (a preset dictionary), at most
    // 32 KiB are used.
    const unsigned char* history = nullptr;
    std::uint64_t history_size = 0;
    // The stream decodes to its end but its wrapper's checksum or size
    // disagrees: its bytes are not claimed exact.
    bool unverified = false;
    // Byte spans [first, last) of `data` the wrapper knows are damaged (a
    // PNG chunk whose CRC fails): the decode stops where one starts and is
    // taken up after it, as at a wiped span.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> damaged_spans;
};

struct salvage_result {
    std::vector<salvage_piece> pieces; // in output order, contiguous
    std::vector<unsigned char> bytes;  // the output, with the fill byte where not exact
    bool all_exact = false;            // one exact piece, or no bytes and no failure
    std::uint64_t resyncs = 0;         // decodes taken up again after a failure
};

// The trial decodes' figures, which docs/salvage.md gives with what they
// were measured on.
constexpr std::uint64_t RESYNC_WINDOW = 2048;   // bits a trial must run on to be taken
constexpr unsigned CONVERGE_STARTS = 32;        // trial starts whose symbols must meet
constexpr std::uint64_t MAX_HEADER_BITS = 2400; // more than any dynamic header holds
constexpr std::uint64_t SUSPECT_BITS = 16384;   // bits before a failure whose bytes are suspect
constexpr std::uint64_t RESYNC_SKIP = 1024;     // bits after a failure not searched

// Salvages the stream `input` describes; the fill byte goes where a byte is
// not exact. Throws std::bad_alloc only.
salvage_result salvage_stream(const salvage_input& input, unsigned char fill);

} // namespace mird_streams

#endif
