// The scan's decodes: measuring the DEFLATE data at an offset, and inflating
// it for its checksum, with a memo of what each decode learnt about the
// block starts it passed, so that no stretch of a file is decoded again from
// every offset inside it (RFC 1951 §3.2.3: a stream is a chain of blocks).
// The memo changes no result; it only spares decodes. Internal to the
// container readers.
//
// Why it can be exact. A decode that reaches a block's first bit (BFINAL)
// takes from there the same path as any other decode that reaches that bit
// as a block start: the same headers, codes and blocks, to the same end.
// What came before matters only through the count of bytes produced, which
// a match must not reach past (MIRD_DISTANCE_TOO_FAR). So from a start, with
// `behind` bytes of output already produced, mird
//   - returns MIRD_OK, at the same end and with the same count of bytes from
//     the start, exactly when `behind` is at least the start's need: the
//     most that a match after the start reaches back past it;
//   - fails otherwise, at a match that reaches too far;
// and from a start of a decode that failed other than by a distance, it
// fails whatever is behind. A candidate's data begins with 0 bytes behind.
//
// Worked example: a stored block of 2 bytes "ab", then a final fixed block of
// the literal 'c' and a match of length 3 at distance 3. From the fixed
// block's start the match finds 1 byte ('c') before it and reaches 2 further:
// need 2. From the stored block's start: need 0, a stream. A decode that
// reaches the fixed block with 5 bytes behind it stops there, and is known to
// end where the first one ended, with 5 + 4 bytes.
//
// The same holds inside a coded block (§3.2.5-3.2.7): at the first bit of a
// symbol's code the decoder holds only the bit offset, the block's code,
// BFINAL and the bytes behind, whichever offset the decode began at, so such
// a symbol boundary is a start too, of the rest of its block and of the
// blocks after it. A decode from an offset inside a long coded block whose
// bits read as a block header with the same code (the fixed code, or a
// dynamic header whose code lengths are the block's: a copy of its header)
// falls into step with the block's own symbols within a few codes; without
// these starts it would then walk the rest of the block, once per such
// offset. Two dynamic codes are the same code when all their code lengths
// are, so the starts of a dynamic block are kept under a number given to
// its code lengths.
//
// Not every boundary is kept: only the first in each point_spacing bits of
// the file (the first whose code starts at or past a multiple of it), a
// test that decodes in step with each other make alike from their second
// symbol in step on, so that they meet there. (A test of the bit offset
// alone would not do: in a block of 8-bit codes every boundary has the same
// offset modulo 8.) Of those and of the block starts, the first in each
// coarse spacing's stretch (scan_decoder::coarse_spacing, the same test) is
// a landmark. A decode records the starts it passes up to its second
// landmark, and only landmarks after that: a path that goes on for the rest
// of a long file leaves a start every coarse spacing, not every
// point_spacing, and a later decode that falls into step where the starts
// thin out walks to the next landmark, recording the starts on the way for
// the decodes after it. So each stretch between landmarks is walked about
// twice, whatever the length of the path.
#ifndef MIRD_CONTAINERS_SCAN_DECODE_H
#define MIRD_CONTAINERS_SCAN_DECODE_H

#include "containers/event_checksum.h"
#include "containers/scan.h"

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace mird_containers {

// Where a decode may begin or meet another: at a block's first bit, or at
// the first bit of a symbol's code inside a coded block, not final or final
// (which decide what follows the end-of-block code).
enum class point_kind : unsigned { block_start = 0, symbol = 1, final_symbol = 2 };

// The code of the symbols at a symbol start: the fixed code, or a number
// the decoder gave a dynamic block's code lengths (scan_decoder::codes).
inline constexpr std::uint32_t fixed_code = 0;

// A start, as the memo knows it: two decodes at the same bit offset share
// their fate only at the same kind of point and, inside a block, with the
// same code. Ordered by bit first, so that the starts before a bit are the
// map's first entries.
struct start_key {
    std::uint64_t bit; // file offset, 8 x bytes + bits
    point_kind kind;
    std::uint32_t code; // fixed_code at a block start
    auto operator<=>(const start_key&) const = default;
};

// The boundaries inside coded blocks that are starts: the first in each
// stretch of this many bits, one per 8 bytes.
inline constexpr std::uint64_t point_spacing = 64;

// The bounds of the landmarks' spacing, in bits (8 KiB and 256 KiB): between
// them, the power of two that gives a file at most max_landmarks.
inline constexpr std::uint64_t min_coarse_spacing = std::uint64_t{1} << 16;
inline constexpr std::uint64_t max_coarse_spacing = std::uint64_t{1} << 21;
inline constexpr std::uint64_t max_landmarks = std::uint64_t{1} << 14;

// What is known of decoding from one start.
struct start_fact {
    // True: mird returns MIRD_OK from here exactly when at least `need`
    // bytes (0 to 32768) are behind, and fails otherwise. False: it fails
    // when fewer than `need` are behind (always_fails: whatever is behind);
    // with more, nothing is known.
    bool ends;
    std::uint32_t need;
    // When it ends: the file offset just past its last byte, the bytes it
    // produces from the start, and the bit offset of its first block that is
    // not stored (all_stored when there is none; a symbol's own bit for a
    // start inside a coded block).
    std::uint64_t end;
    std::uint64_t produced;
    std::uint64_t coded_from;
    // When it ends with need 0 its bytes depend on nothing before the start:
    // their Adler-32, once an inflate has computed it.
    bool adler_known;
    std::uint32_t adler;
};

inline constexpr std::uint32_t always_fails = ~std::uint32_t{0};
inline constexpr std::uint64_t all_stored = ~std::uint64_t{0};

// A start a decode passed, in the order of the decode.
struct path_start {
    start_key key;
    std::uint64_t out; // bytes the decode had produced before it
    // Over the decode from this start up to the next one recorded: the lowest
    // (output offset - distance) of its matches, negative for one that
    // reached before the decode's first byte (INT64_MAX: no match), and the
    // bit offset of the first block in it that is not stored (or all_stored;
    // the start's own bit for one inside a coded block).
    std::int64_t floor;
    std::uint64_t coded_from;
    // In a decode for an Adler-32: that of the bytes before this start.
    std::uint32_t adler_before;
    bool landmark; // the first start in its coarse spacing's stretch
};

// The code lengths of a dynamic block, literal/length then distance, as
// the decoder reports them (0 beyond the counts sent): the same lengths,
// the same code.
using code_lengths = std::array<unsigned char, 286 + 30>;

// A dynamic code the memo has starts for: its number, and the bit of the
// last start recorded with it, past which the scan may forget it.
struct known_code {
    std::uint32_t number;
    std::uint64_t last_bit;
};

struct scan_decoder {
    const unsigned char* file;
    std::uint64_t size;
    // False: nothing is remembered and every decode runs in full (to check
    // that the memo changes no find).
    bool remember;
    // The memo. Starts before the offset under test are forgotten: every
    // decode from then on begins at it or later.
    std::map<start_key, start_fact> facts;
    std::vector<path_start> path; // of the decode under way
    // The landmarks' spacing for this file, a power of two from
    // min_coarse_spacing to max_coarse_spacing.
    std::uint64_t coarse_spacing;
    // Dynamic codes by their lengths, numbered from 1 up (never reused, so a
    // fact never names another code than its own), at most MAX_CODES of
    // them; a code whose last start is before forgotten_bit has no facts
    // left and may go.
    std::map<code_lengths, known_code> codes;
    std::uint32_t next_code;
    std::uint64_t forgotten_bit; // the memo holds no start before it
    // The bytes of a decode for a checksum, rebuilt from its events (made
    // at the first such decode, reused by the others).
    std::unique_ptr<event_checksum> sum;
    std::uint64_t decodes;       // measuring decodes that called mird
    std::uint64_t decoded_bytes; // bytes mird read, over every call
};

// The landmarks' spacing for a file of `size` bytes.
constexpr std::uint64_t coarse_spacing_for(std::uint64_t size) {
    std::uint64_t spacing = min_coarse_spacing;
    while (spacing < max_coarse_spacing && spacing * max_landmarks < 8 * size) {
        spacing *= 2;
    }
    return spacing;
}
static_assert(coarse_spacing_for(1) == min_coarse_spacing);
static_assert(coarse_spacing_for(std::uint64_t{256} << 20) == std::uint64_t{1} << 17);
static_assert(max_coarse_spacing % point_spacing == 0 && min_coarse_spacing % point_spacing == 0,
              "a landmark is a start");

inline scan_decoder start_decoder(const unsigned char* file, std::uint64_t size, bool remember) {
    return {file, size, remember, {}, {}, coarse_spacing_for(size), {}, 1, 0, nullptr, 0, 0};
}

// What a decode in measuring mode gave, when mird returned MIRD_OK.
struct measured {
    std::uint64_t consumed;
    std::uint64_t produced;
    std::uint64_t coded_from; // file bit offset of the first block not stored, or all_stored
};

// Decodes the DEFLATE data at `at` without storing it, or settles it from
// the memo. False unless mird returns (or would return) MIRD_OK.
bool measure(scan_decoder& d, std::uint64_t at, measured& m);

// The Adler-32 or CRC-32 of the bytes the data at `at`, which measured as
// `m`, decodes to, from a second decode in measuring mode: the bytes are
// rebuilt from its events in a ring of 64 KiB, so memory does not grow with
// the decoded size. False when the ring cannot be had. An Adler-32 is put
// together from the memo where it can be.
bool inflated_adler32(scan_decoder& d, std::uint64_t at, const measured& m, std::uint32_t* adler);
bool inflated_crc32(scan_decoder& d, std::uint64_t at, const measured& m, std::uint32_t* crc);

// Forgets the starts before byte `at`, once the scan has reached it.
void forget_before(scan_decoder& d, std::uint64_t at);

// scan_file with the memo on (`remember`, as scan_file has it) or off
// (scan.cpp).
scan_summary scan_file_with(const unsigned char* file, std::uint64_t size,
                            const scan_callbacks& callbacks, bool remember);

} // namespace mird_containers

#endif
